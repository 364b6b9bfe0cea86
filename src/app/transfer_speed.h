// The transfer speed the window shows, sampled at each work event.
#pragma once

#include <cstdint>
#include <string>

// The speed shown for a work event: Delta bytes over Elapsed ticks (ms), as bytes per second.
// Elapsed below 1 counts as 10; a result below 1 shows as 10000.
std::int32_t TransferSpeed(std::int32_t delta, std::int32_t elapsed);
// The text of the speed label for a speed in bytes per second.
std::string SpeedText(std::int32_t speed);

// The tick count (ms) a speed sample is taken at.
std::uint32_t SpeedSampleTick();

// Test seam: `ticks` stands in for the system's tick counter; nullptr restores it.
void SetTickSourceForTesting(std::uint32_t (*ticks)());

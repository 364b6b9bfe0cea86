#pragma once

#include <cstdint>

namespace os {

// Milliseconds since an arbitrary fixed point (the system's start on Windows), wrapping at 2^32.
std::uint32_t TickCount();

void SleepMs(std::uint32_t milliseconds);

}  // namespace os

// The transfer speed the window shows: the bytes received over the last second.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// The bytes of one transfer received over a sliding second of the tick counter (ms, 32 bits,
// wrapping), or over the time since the request while it is younger than that. The work events
// add what they bring; the client's waits read the figure too, so that it falls while nothing
// arrives and reads 0 once a second has passed without a byte.
class TransferRate {
 public:
  // The span the figure is taken over.
  static constexpr std::uint32_t kWindowMs = 1000;
  // The shortest span a figure is taken over: one tick of the coarsest system clock (15.6 ms on
  // Windows), so that a block in the same tick as the request counts over a tick, not over no
  // time at all.
  static constexpr std::uint32_t kShortestSpanMs = 16;

  // A request was sent at `now`: what came before is forgotten.
  void Start(std::uint32_t now);
  // A work event's count began again from 0 (the begin event of a body, or of one of its chunks).
  void Begin() { lastCount_ = 0; }
  // A work event at `now` with the count of bytes taken in since the begin event.
  void Work(std::uint32_t now, std::int32_t count);
  // Bytes per second at `now`; nothing while no byte has come and the request is younger than
  // the window (the label keeps what it shows until then).
  std::optional<std::int32_t> BytesPerSecond(std::uint32_t now);

 private:
  struct Block {
    std::uint32_t tick;
    std::uint64_t bytes;  // everything received in that tick
  };
  void Forget(std::uint32_t now);

  std::uint32_t start_ = 0;
  bool started_ = false;
  std::int32_t lastCount_ = 0;
  std::deque<Block> blocks_;       // at most one per tick of the window
  std::uint64_t windowBytes_ = 0;  // the sum of their bytes
};

// The text of the speed label for a speed in bytes per second.
std::string SpeedText(std::int32_t speed);

// The tick count (ms) the speed and the unpack's paints are timed on.
std::uint32_t SpeedSampleTick();

// Test seam: `ticks` stands in for the system's tick counter; nullptr restores it.
void SetTickSourceForTesting(std::uint32_t (*ticks)());

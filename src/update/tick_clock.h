// The entry engine's clock: the tick count (ms, 32 bits, wrapping) it paces the window's pumps
// by, and the time an entry took.
#pragma once

#include <chrono>
#include <cstdint>

namespace update {

class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t Ticks() = 0;
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// The longest time the window goes unpumped while an archive unpacks, while its entries are
// moved into place and while the files an applied archive put in place are checked.
inline constexpr std::uint32_t kUnpackPaintPeriodMs = 50;

}  // namespace update

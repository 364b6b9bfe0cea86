#include <time.h>

#include <cerrno>
#include <cstdint>

#include "os/clock.h"

namespace os {

std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps like the Windows tick count
}

void SleepMs(std::uint32_t milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal handler may wake us early; sleep on for what is left.
  while (nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace os

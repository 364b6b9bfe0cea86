#include "os/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Clock, TickCountFollowsSleep) {
  const std::uint32_t before = os::TickCount();
  os::SleepMs(60);
  const std::uint32_t after = os::TickCount();
  // Unsigned subtraction stays right across the 2^32 wrap.
  const std::uint32_t elapsed = after - before;
  EXPECT_GE(elapsed, 59u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_LT(os::TickCount() - after, 5000u);
}

}  // namespace

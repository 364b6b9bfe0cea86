// A wait run aside: the caller's hook keeps being called through it, at short intervals, and
// the work's end, result and failure reach the caller as if it had run there.
#include "os/run_aside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/clock.h"

namespace {

TEST(RunAside, CallerKeepsAnsweringThroughALongWait) {
  std::vector<std::uint32_t> calls;
  bool worked = false;
  const std::uint32_t start = os::TickCount();
  os::RunAside(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        worked = true;
      },
      [&] { calls.push_back(os::TickCount()); });
  EXPECT_TRUE(worked);
  EXPECT_GE(os::TickCount() - start, 400u);
  // Looked up every kAsideLookUpMs or so; a busy machine may stretch a gap, never to 200 ms.
  ASSERT_GE(calls.size(), 4u);
  std::uint32_t previous = start;
  for (const std::uint32_t at : calls) {
    EXPECT_LT(at - previous, 200u);
    previous = at;
  }
}

TEST(RunAside, WorkFailureIsThrownHereAndAFailingHookStopsNothing) {
  EXPECT_THROW(os::RunAside([] { throw std::runtime_error("disk gone"); }, [] {}),
               std::runtime_error);
  bool worked = false;
  os::RunAside(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        worked = true;
      },
      [] { throw std::runtime_error("a handler failed"); });
  EXPECT_TRUE(worked);
}

TEST(RunAside, WithoutAHookTheWorkRunsOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  os::RunAside([&] { ranOn = std::this_thread::get_id(); }, nullptr);
  EXPECT_EQ(ranOn, caller);
}

}  // namespace

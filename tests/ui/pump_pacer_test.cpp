// The pace of the message pumps: at most one per interval, whatever the number of calls.
#include <gtest/gtest.h>

#include <chrono>

#include "ui/pump_pacer.h"

namespace {

using std::chrono::milliseconds;
using ui::PumpPacer;

TEST(PumpPacer, RunsAtMostOncePerInterval) {
  const PumpPacer::Clock::time_point t0{std::chrono::hours(1)};
  PumpPacer pacer(milliseconds(16));
  struct Call {
    int atMs;
    bool runs;
  };
  const Call calls[] = {
      {0, true},                 // the first pump runs
      {0, false},  {15, false},  // within the interval of the one that ran
      {16, true},  {20, false},  // the interval counts from the last one that ran
      {40, true},  {39, true},   // a clock that went back does not hold the pumps up
      {54, false}, {1000, true},
  };
  for (const Call& call : calls) {
    EXPECT_EQ(pacer.Due(t0 + milliseconds(call.atMs)), call.runs) << "at " << call.atMs << " ms";
  }
}

TEST(PumpPacer, ZeroIntervalRunsEveryPump) {
  PumpPacer pacer(PumpPacer::Clock::duration::zero());
  const PumpPacer::Clock::time_point t{std::chrono::hours(1)};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pacer.Due(t));
}

}  // namespace

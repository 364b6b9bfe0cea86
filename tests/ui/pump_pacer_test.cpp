// The pace of the message pumps: at most one per interval, and a slow pump followed by a wait of
// its own length times three, whatever the number of calls.
#include <gtest/gtest.h>

#include <chrono>

#include "ui/pump_pacer.h"

namespace {

using std::chrono::milliseconds;
using ui::PumpPacer;

TEST(PumpPacer, RunsAtMostOncePerIntervalAndAtMostAQuarterOfTheTime) {
  const PumpPacer::Clock::time_point t0{std::chrono::hours(1)};
  PumpPacer pacer(milliseconds(16));
  struct Call {
    int atMs;
    bool runs;
    int tookMs;  // how long the pump took, when it runs
  };
  const Call calls[] = {
      {0, true, 1},                     // the first pump runs
      {1, false, 0},   {16, false, 0},  // within the interval from the end of the one that ran
      {17, true, 0},   {20, false, 0},  // the interval counts from the last one that ran
      {40, true, 10},                   // a slow pump (a scroll bar redrawn under Wine)...
      {66, false, 0},  {79, false, 0},  // ... is followed by three times its length
      {80, true, 2},   {97, false, 0},  // then the interval again
      {98, true, 0},   {90, true, 0},   // a clock that went back does not hold the pumps up
      {1000, true, 0},
  };
  for (const Call& call : calls) {
    const auto at = t0 + milliseconds(call.atMs);
    ASSERT_EQ(pacer.Due(at), call.runs) << "at " << call.atMs << " ms";
    if (call.runs) pacer.Ran(at, at + milliseconds(call.tookMs));
  }
}

TEST(PumpPacer, ZeroIntervalRunsEveryPump) {
  PumpPacer pacer(PumpPacer::Clock::duration::zero());
  const PumpPacer::Clock::time_point t{std::chrono::hours(1)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pacer.Due(t));
    pacer.Ran(t, t + milliseconds(50));  // however long the pumps take
  }
}

}  // namespace

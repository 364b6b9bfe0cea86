#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "net/http_client.h"
#include "net/transfer_deadline.h"

namespace net {
namespace {

using std::chrono::milliseconds;
using Clock = TransferDeadline::Clock;

const Clock::time_point kStart{};

TEST(TransferDeadline, TheHeadMustBeCompleteInTime) {
  TransferDeadline deadline(TransferLimits{}, kStart);
  // Bytes of the head do not move the deadline.
  deadline.Received(100, kStart + milliseconds(59000));
  EXPECT_NO_THROW(deadline.Check(kStart + milliseconds(59999)));
  EXPECT_THROW(deadline.Check(kStart + milliseconds(60000)), HttpError);
  EXPECT_EQ(deadline.NextWait(milliseconds(30000), kStart + milliseconds(10000)),
            milliseconds(30000));
  EXPECT_EQ(deadline.NextWait(milliseconds(30000), kStart + milliseconds(45000)),
            milliseconds(15000));
  EXPECT_EQ(deadline.NextWait(milliseconds(30000), kStart + milliseconds(70000)), milliseconds(1));
}

// A body of `bytes` every `period`, after `burst` bytes at its start; it fails at `failsAt` after
// its start, or lasts its ten minutes.
struct Pace {
  const char* name;
  std::uint64_t burst;
  int periodMs;
  std::size_t bytes;
  std::optional<int> failsAtMs;
};

TEST(TransferDeadline, TheBodyKeepsAboveTheSpeedFloorOverEveryWindow) {
  const Pace cases[] = {
      {"2 KiB/s", 0, 1000, 2048, std::nullopt},
      {"exactly 1 KiB/s", 0, 1000, 1024, std::nullopt},
      {"fast, in small blocks", 0, 1, 4096, std::nullopt},
      {"one byte every 20 s", 0, 20000, 1, 60000},
      {"nothing at all", 0, 0, 0, 60000},
      {"just below 1 KiB/s", 0, 1000, 1000, 60000},
      // A fast start buys nothing: the window after it is counted on its own.
      {"1 MiB at once, then 500 bytes/s", 1 << 20, 1000, 500, 60000},
  };
  for (const Pace& c : cases) {
    SCOPED_TRACE(c.name);
    TransferDeadline deadline(TransferLimits{}, kStart);
    deadline.StartBody(kStart);
    if (c.burst > 0) deadline.Received(c.burst, kStart);
    std::optional<int> failedAt;
    int nextArrival = c.periodMs;
    for (int t = 0; t <= 600000 && !failedAt; t += c.periodMs == 1 ? 1 : 100) {
      const Clock::time_point now = kStart + milliseconds(t);
      if (c.periodMs > 0 && t == nextArrival) {
        deadline.Received(c.bytes, now);
        nextArrival += c.periodMs;
      }
      // The wait the connection would be allowed ends exactly where the floor is missed.
      const milliseconds wait = deadline.NextWait(milliseconds(600000), now);
      try {
        deadline.Check(now);
      } catch (const HttpError&) {
        failedAt = t;
      }
      if (!failedAt && c.failsAtMs) {
        EXPECT_LE(t + wait.count(), *c.failsAtMs + 600) << "a wait would outlast the floor";
      }
      if (c.periodMs == 1 && t == 200000) break;  // enough to show it holds
    }
    if (c.failsAtMs) {
      ASSERT_TRUE(failedAt.has_value());
      // Arrivals close together share a sample, which may favour the server by 1 %.
      EXPECT_GE(*failedAt, *c.failsAtMs);
      EXPECT_LE(*failedAt, *c.failsAtMs + 600);
    } else {
      EXPECT_FALSE(failedAt.has_value()) << "failed at " << *failedAt << " ms";
    }
  }
}

}  // namespace
}  // namespace net

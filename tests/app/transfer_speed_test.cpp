// The transfer speed: the bytes received over the last second, on a scripted tick counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/transfer_speed.h"
#include "util/text.h"

namespace {

// One step of a transfer: the request sent, a body (or chunk) begun, a work event with its
// cumulative count, or a look at the figure, as a wait of the client takes one.
struct Step {
  enum Kind { Start, Begin, Work, Read } kind;
  std::uint32_t tick = 0;
  std::int32_t count = 0;       // kWork only
  const char* shown = nullptr;  // kRead: the figure as the label writes it; null for none yet
};

Step Start(std::uint32_t tick) { return {Step::Start, tick}; }
Step Begin() { return {Step::Begin}; }
Step Work(std::uint32_t tick, std::int32_t count) { return {Step::Work, tick, count}; }
Step Read(std::uint32_t tick, const char* shown) { return {Step::Read, tick, 0, shown}; }

// A steady rate: `bytes` at each event, events `every` ms apart from `from` (exclusive) to `to`.
std::vector<Step> Steady(std::uint32_t from, std::uint32_t to, std::uint32_t every,
                         std::int32_t bytes, std::int32_t& count) {
  std::vector<Step> steps;
  for (std::uint32_t tick = from + every; tick - from <= to - from; tick += every) {
    steps.push_back(Work(tick, count += bytes));
  }
  return steps;
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<Case> Cases() {
  std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  const std::uint32_t wrapStart = 0xFFFFFE0Cu;  // 500 ms before the counter wraps
  return {
      // 20 MB/s, 40000 bytes every 2 ms, looked at every 0.45 s: the figure does not wander.
      {"steady, 1 ms ticks", Join({{Start(0)},
                                   Steady(0, 450, 2, 40000, c1),
                                   {Read(450, "20.00 Mb")},
                                   Steady(450, 900, 2, 40000, c1),
                                   {Read(900, "20.00 Mb")},
                                   Steady(900, 1350, 2, 40000, c1),
                                   {Read(1350, "20.00 Mb")},
                                   Steady(1350, 1800, 2, 40000, c1),
                                   {Read(1800, "20.00 Mb")}})},
      // The same rate on Windows' 16 ms tick: ten blocks fall in each tick. A second holds 62 or
      // 63 ticks of them.
      {"steady, 16 ms ticks", Join({{Start(0)},
                                    Steady(0, 448, 16, 320000, c2),
                                    {Read(448, "20.00 Mb")},
                                    Steady(448, 1456, 16, 320000, c2),
                                    {Read(1456, "20.16 Mb"), Read(1464, "19.84 Mb")}})},
      // One large block, then nothing: over the time since the request while it is younger
      // than a second, then over the last second, then 0 once the block is a second old.
      {"bursty",
       {Start(0), Work(100, 1000000), Read(100, "10.00 Mb"), Read(500, "2.00 Mb"),
        Read(999, "1.00 Mb"), Read(1099, "1.00 Mb"), Work(1099, 1000000), Read(1100, "0 bytes"),
        Work(1200, 1250000), Read(1200, "250.00 Kb")}},
      // A stall: the figure falls as the blocks leave the second, and reads 0 after it.
      {"stalled", Join({{Start(0)},
                        Steady(0, 2000, 100, 10000, c3),
                        {Read(2000, "100.00 Kb"), Read(2350, "70.00 Kb"), Read(2750, "30.00 Kb"),
                         Read(2999, "10.00 Kb"), Read(3000, "0 bytes"), Read(60000, "0 bytes")}})},
      // Nothing yet: no figure while the request is younger than a second, then 0.
      {"no byte yet", {Start(7), Read(7, nullptr), Read(1006, nullptr), Read(1007, "0 bytes")}},
      // Blocks in the same tick as the request count over one tick, not over no time at all.
      {"a block in the same tick",
       {Start(5000), Work(5000, 1000), Read(5000, "62.50 Kb"), Work(5000, 2000),
        Read(5000, "125.00 Kb"), Read(5016, "125.00 Kb"), Read(5020, "100.00 Kb")}},
      // The counter wraps 500 ms into the request: ages stay right across it.
      {"tick wrap-around", Join({{Start(wrapStart)},
                                 Steady(wrapStart, 0u, 100, 10000, c4),
                                 {Read(0u, "100.00 Kb")},
                                 Steady(0u, 1000u, 100, 10000, c4),
                                 {Read(1000u, "100.00 Kb"), Read(2000u, "0 bytes")}})},
      // The count of each chunk starts again at its begin event; a new request forgets the last.
      {"chunks and a new request",
       {Start(0), Work(500, 5000), Begin(), Work(1000, 3000), Read(1000, "8.00 Kb"),
        Work(1400, 4000), Read(1600, "4.00 Kb"), Start(1700), Read(1700, nullptr), Work(1800, 700),
        Read(1800, "7.00 Kb")}},
  };
}

TEST(TransferRate, BytesOverTheLastSecond) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TransferRate rate;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Start:
          rate.Start(step.tick);
          break;
        case Step::Begin:
          rate.Begin();
          break;
        case Step::Work:
          rate.Work(step.tick, step.count);
          break;
        case Step::Read: {
          const std::optional<std::int32_t> speed = rate.BytesPerSecond(step.tick);
          if (step.shown == nullptr) {
            EXPECT_FALSE(speed.has_value()) << "at " << step.tick << ": " << *speed;
          } else {
            ASSERT_TRUE(speed.has_value()) << "at " << step.tick;
            EXPECT_EQ(util::ByteSizeToStr(*speed), step.shown) << "at " << step.tick;
          }
          break;
        }
      }
    }
  }
}

}  // namespace

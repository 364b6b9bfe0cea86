// Timers tick through the application's dispatch, on virtual time, never re-entered.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "headless_app.h"

namespace {

using ui::TObject;
using ui::TTimer;

class TimerTest : public test_support::HeadlessAppTest {
 protected:
  TimerTest() : form_(Create()), timer_(*form_.Make<TTimer>()) {
    app().OnException = [this](TObject* sender, const std::exception& e) {
      EXPECT_EQ(sender, &timer_);
      messages_.push_back(e.what());
    };
  }
  ui::TForm& form_;
  TTimer& timer_;
  std::vector<std::string> messages_;
};

TEST_F(TimerTest, FailingTicksReachTheHookAndTheLoopGoesOn) {
  timer_.SetInterval(500);
  std::vector<std::uint64_t> tickTimes;
  timer_.OnTimer = [&](TObject*) {
    tickTimes.push_back(driver().NowMs());
    if (tickTimes.size() == 3) form_.Close();
    throw std::runtime_error("tick " + std::to_string(tickTimes.size()));
  };
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(tickTimes, (std::vector<std::uint64_t>{500, 1000, 1500}));
  EXPECT_EQ(messages_, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"}));
}

TEST_F(TimerTest, EnablingStartsTheIntervalFromNow) {
  timer_.SetEnabled(false);
  timer_.SetInterval(500);
  std::vector<std::uint64_t> tickTimes;
  timer_.OnTimer = [&](TObject*) {
    tickTimes.push_back(driver().NowMs());
    timer_.SetEnabled(false);  // as a one-shot run does
  };
  app().Run();
  EXPECT_TRUE(tickTimes.empty()) << "a disabled timer never ticks";

  driver().AdvanceMs(1234);
  timer_.SetEnabled(true);
  EXPECT_EQ(driver().NextTickMs(timer_), 1734u);
  driver().RunMessageLoop(app());
  EXPECT_EQ(tickTimes, std::vector<std::uint64_t>{1734});
  EXPECT_FALSE(driver().NextTickMs(timer_).has_value());
}

TEST_F(TimerTest, ATickThatPumpsIsNotReentered) {
  timer_.SetInterval(100);
  int depth = 0, ticks = 0;
  timer_.OnTimer = [&](TObject*) {
    ++ticks;
    ++depth;
    EXPECT_EQ(depth, 1);
    // A long handler that keeps the window alive: time passes, its own tick comes due.
    for (int i = 0; i < 3; ++i) {
      driver().AdvanceMs(250);
      app().ProcessMessages();
    }
    --depth;
    if (ticks == 2) form_.Close();
  };
  app().Run();
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TimerTest, AZeroIntervalNeverTicks) {
  timer_.SetInterval(0);
  bool ticked = false;
  timer_.OnTimer = [&](TObject*) { ticked = true; };
  app().Run();
  EXPECT_FALSE(ticked);
  EXPECT_FALSE(driver().NextTickMs(timer_).has_value());
}

}  // namespace

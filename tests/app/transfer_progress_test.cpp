// The transfer's work events and the client's waits, as the window takes them: the current
// file's gauge and the speed label, on a scripted tick counter.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/form1.h"
#include "app/transfer_speed.h"
#include "game_folder.h"
#include "test_seam.h"

namespace {

// A global, because the seam takes a plain function pointer, which cannot carry state. It is not
// reset between tests, so a test that depends on the time sets it first.
std::uint32_t FakeNow = 0;
std::uint32_t FakeTicks() { return FakeNow; }

class WorkEventTest : public test_support::GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    StartWindow();
  }

 private:
  const test_support::TestSeam<std::uint32_t (*)()> ticks_{SetTickSourceForTesting, &FakeTicks};
};

TEST_F(WorkEventTest, TheWorkEventsDriveTheGauge) {
  struct Case {
    const char* name;
    std::int32_t max, progress;
    net::TWorkMode mode;
    std::int32_t count;
    std::int32_t progressAfter;
  };
  // The count is the total for the current body, so 1000 after 90000 moves the gauge back.
  const Case cases[] = {
      {"a block", 100000, 0, net::TWorkMode::wmRead, 32768, 32768},
      {"a larger count left by the previous file", 100000, 90000, net::TWorkMode::wmRead, 1000,
       1000},
      {"more than the maximum", 1000, 0, net::TWorkMode::wmRead, 5000, 1000},
      {"a read until close: maximum 0", 0, 0, net::TWorkMode::wmRead, 8000, 0},
      {"write work changes nothing", 100000, 7, net::TWorkMode::wmWrite, 5000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1& form = *Form1;
    // The maximum goes first, so that the progress is set against this case's range and not the
    // one left by the round before, which may be 0.
    form.Gauge2->SetMaxValue(c.max);
    form.Gauge2->SetProgress(c.progress);
    form.IdHTTP1Work(*form.IdHTTP1, c.mode, c.count);
    EXPECT_EQ(form.Gauge2->Progress(), c.progressAfter);
  }
}

TEST_F(WorkEventTest, BeginSetsTheMaximumAndKeepsTheProgress) {
  TForm1& form = *Form1;
  form.Gauge2->SetMaxValue(5000);
  form.Gauge2->SetProgress(4000);
  form.IdHTTP1WorkBegin(*form.IdHTTP1, net::TWorkMode::wmRead, 3000);
  EXPECT_EQ(form.Gauge2->MaxValue(), 3000);
  EXPECT_EQ(form.Gauge2->Progress(), 3000) << "lowered with the maximum, not reset";
  // Unlike the work event, the begin event acts on write work too: the maximum rises to 9000 while
  // the progress stays.
  form.IdHTTP1WorkBegin(*form.IdHTTP1, net::TWorkMode::wmWrite, 9000);
  EXPECT_EQ(form.Gauge2->MaxValue(), 9000);
  EXPECT_EQ(form.Gauge2->Progress(), 3000);
}

// The label follows the work events and the client's waits; the gauge only the work events.
TEST_F(WorkEventTest, WorkEventsAndWaitsShowTheLastSecond) {
  TForm1& form = *Form1;
  const auto shown = [&] { return form.LabelTotal->Caption(); };
  FakeNow = 1000;
  form.TransferStarted();
  form.IdHTTP1WorkBegin(*form.IdHTTP1, net::TWorkMode::wmRead, 0);
  FakeNow = 1500;
  form.IdHTTP1Idle(*form.IdHTTP1);
  EXPECT_EQ(shown(), "LabelTotal") << "no figure before the first byte of a young request";
  FakeNow = 1600;
  // The request is 600 ms old, so 60000 bytes are shown as 60000 / 0.6 = 100000 a second.
  form.IdHTTP1Work(*form.IdHTTP1, net::TWorkMode::wmRead, 60000);
  EXPECT_EQ(shown(), SpeedText(100000));
  EXPECT_EQ(form.Gauge2->Progress(), 0) << "a body of unknown length keeps the gauge at 0";
  form.IdHTTP1Work(*form.IdHTTP1, net::TWorkMode::wmWrite, 90000000);
  EXPECT_EQ(shown(), SpeedText(100000)) << "write work changes nothing";
  // Now a full second old: the same 60000 bytes count over one second.
  FakeNow = 2000;
  form.IdHTTP1Idle(*form.IdHTTP1);
  EXPECT_EQ(shown(), SpeedText(60000));
  // The block came at 1600 and is exactly 1000 ms old, which already puts it outside the last
  // second.
  FakeNow = 2600;
  form.IdHTTP1Idle(*form.IdHTTP1);
  EXPECT_EQ(shown(), SpeedText(0));
}

}  // namespace

// The gauge keeps its progress in range, refuses a maximum below its minimum and reports
// whole percentages.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "headless_app.h"
#include "ui/widgets.h"

namespace {

using ui::TGauge;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

class GaugeTest : public test_support::HeadlessAppTest {
 protected:
  GaugeTest() : form_(Create()), gauge_(*form_.Make<TGauge>()) {}
  ui::TForm& form_;
  TGauge& gauge_;
};

TEST_F(GaugeTest, StartsEmptyOverZeroToHundred) {
  EXPECT_EQ(gauge_.MinValue(), 0);
  EXPECT_EQ(gauge_.MaxValue(), 100);
  EXPECT_EQ(gauge_.Progress(), 0);
  EXPECT_EQ(gauge_.PercentDone(), 0);
}

struct ProgressCase {
  std::int32_t min, max, set, expectedProgress;
  int expectedPercent;
};

TEST_F(GaugeTest, ProgressIsClampedAndGivesTruncatedPercent) {
  const ProgressCase cases[] = {
      {0, 100, 50, 50, 50},
      {0, 100, 150, 100, 100},
      {0, 100, -5, 0, 0},
      {0, 3, 2, 2, 66},     // cut, not rounded
      {0, 0, 7, 0, 0},      // empty range: always 0 %
      {-10, 10, 0, 0, 50},  // progress counts from the minimum
      {-10, 10, kMin, -10, 0},
      {0, kMax, kMax - 1, kMax - 1, 99},  // the product needs 64 bits
      {0, kMax, kMax, kMax, 100},
      {kMin, kMax, kMax, kMax, 100},  // the range itself needs 64 bits
      {kMin, kMax, 0, 0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " set " << c.set);
    TGauge& gauge = *form_.Make<TGauge>();
    gauge.SetMaxValue(c.max);
    gauge.SetMinValue(c.min);
    gauge.SetProgress(c.set);
    EXPECT_EQ(gauge.Progress(), c.expectedProgress);
    EXPECT_EQ(gauge.PercentDone(), c.expectedPercent);
  }
}

// The message of the EInvalidOperation that SetMaxValue raises, or "" when it raises none.
std::string RefusalOf(TGauge& gauge, std::int32_t max) {
  try {
    gauge.SetMaxValue(max);
  } catch (const ui::EInvalidOperation& e) {
    return e.what();
  }
  return "";
}

TEST_F(GaugeTest, AMaximumBelowTheMinimumRaisesAndChangesNothing) {
  gauge_.SetProgress(40);
  EXPECT_EQ(RefusalOf(gauge_, -1), "Value must be between 1 and 2147483647");
  EXPECT_EQ(gauge_.MaxValue(), 100);
  EXPECT_EQ(gauge_.Progress(), 40);

  gauge_.SetMinValue(5);
  EXPECT_EQ(RefusalOf(gauge_, 4), "Value must be between 6 and 2147483647");
  EXPECT_EQ(gauge_.MaxValue(), 100);

  EXPECT_EQ(RefusalOf(gauge_, 5), "") << "a maximum equal to the minimum is allowed";
  EXPECT_EQ(gauge_.MaxValue(), 5);
  EXPECT_EQ(gauge_.Progress(), 5);
  EXPECT_EQ(gauge_.PercentDone(), 0);
}

TEST_F(GaugeTest, AMinimumAboveTheMaximumRaises) {
  EXPECT_THROW(gauge_.SetMinValue(101), ui::EInvalidOperation);
  EXPECT_EQ(gauge_.MinValue(), 0);
  gauge_.SetMinValue(30);
  EXPECT_EQ(gauge_.Progress(), 30) << "a larger minimum raises the progress";
}

TEST_F(GaugeTest, LoweringTheMaximumLowersTheProgress) {
  gauge_.SetMaxValue(70000);
  gauge_.SetProgress(65536);
  gauge_.SetMaxValue(1000);
  EXPECT_EQ(gauge_.Progress(), 1000);
  gauge_.SetMaxValue(5000);
  EXPECT_EQ(gauge_.Progress(), 1000) << "raising it again leaves the progress";
}

TEST_F(GaugeTest, OnlyRealChangesReachTheBackend) {
  const int before = driver().ControlChanges;
  gauge_.SetProgress(0);    // same value
  gauge_.SetProgress(-3);   // clamps to the same value
  gauge_.SetMaxValue(100);  // same value
  EXPECT_EQ(driver().ControlChanges, before);
  gauge_.SetProgress(10);
  gauge_.SetMaxValue(5);  // also lowers the progress: one change
  EXPECT_EQ(driver().ControlChanges, before + 2);
}

}  // namespace

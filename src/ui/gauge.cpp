// The gauge keeps Progress inside MinValue..MaxValue at all times.
#include <cstdint>
#include <limits>
#include <string>

#include "ui/widgets.h"

namespace ui {
namespace {

[[noreturn]] void RaiseOutOfRange(std::int64_t low, std::int64_t high) {
  throw EInvalidOperation("Value must be between " + std::to_string(low) + " and " +
                          std::to_string(high));
}

}  // namespace

void TGauge::SetMaxValue(std::int32_t value) {
  if (value == max_) return;
  // The message gives MinValue + 1 as the lowest value, although a maximum equal to the
  // minimum is accepted: the range it names is that of a gauge with something to show.
  if (value < min_)
    RaiseOutOfRange(std::int64_t{min_} + 1, std::numeric_limits<std::int32_t>::max());
  max_ = value;
  if (progress_ > max_) progress_ = max_;
  Changed();
}

void TGauge::SetMinValue(std::int32_t value) {
  if (value == min_) return;
  if (value > max_)
    RaiseOutOfRange(-std::int64_t{std::numeric_limits<std::int32_t>::max()},
                    std::int64_t{max_} - 1);
  min_ = value;
  if (progress_ < min_) progress_ = min_;
  Changed();
}

void TGauge::SetProgress(std::int32_t value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  if (value == progress_) return;
  progress_ = value;
  Changed();
}

int TGauge::PercentDone() const {
  const std::int64_t range = std::int64_t{max_} - min_;
  if (range == 0) return 0;
  return static_cast<int>((std::int64_t{progress_} - min_) * 100 / range);
}

}  // namespace ui

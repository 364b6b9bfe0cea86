#include "app/transfer_speed.h"

#include <cmath>
#include <cstdio>

#include "app/texts.h"
#include "os/clock.h"
#include "util/text.h"

namespace {

std::uint32_t (*TickSource)() = nullptr;

}  // namespace

std::uint32_t SpeedSampleTick() { return TickSource ? TickSource() : os::TickCount(); }

void SetTickSourceForTesting(std::uint32_t (*ticks)()) { TickSource = ticks; }

std::int32_t TransferSpeed(std::int32_t delta, std::int32_t elapsed) {
  if (elapsed < 1) elapsed = 10;
  // Extended precision, rounded to nearest with halves to even (the default rounding mode),
  // then the low 32 bits.
  const long double exact = static_cast<long double>(delta) / elapsed * 1000.0L;
  const auto rounded = static_cast<long long>(std::nearbyintl(exact));
  const auto speed = static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
  return speed < 1 ? 10000 : speed;
}

std::string SpeedText(std::int32_t speed) {
  const std::string size = util::ByteSizeToStr(speed);
  char text[64];
  std::snprintf(text, sizeof text, texts::kSpeedFormat, size.c_str());
  return text;
}

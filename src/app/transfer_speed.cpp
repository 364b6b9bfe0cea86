#include "app/transfer_speed.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/texts.h"
#include "os/clock.h"
#include "util/text.h"

namespace {

std::uint32_t (*TickSource)() = nullptr;

}  // namespace

std::uint32_t SpeedSampleTick() { return TickSource ? TickSource() : os::TickCount(); }

void SetTickSourceForTesting(std::uint32_t (*ticks)()) { TickSource = ticks; }

void TransferRate::Start(std::uint32_t now) {
  start_ = now;
  started_ = true;
  lastCount_ = 0;
  blocks_.clear();
  windowBytes_ = 0;
}

void TransferRate::Work(std::uint32_t now, std::int32_t count) {
  if (!started_) Start(now);
  // The count is cumulative; one lower than the last starts again (a new chunk).
  const std::int32_t bytes = count >= lastCount_ ? count - lastCount_ : count;
  lastCount_ = count;
  if (bytes <= 0) return;
  Forget(now);
  windowBytes_ += static_cast<std::uint64_t>(bytes);
  if (!blocks_.empty() && blocks_.back().tick == now) {
    blocks_.back().bytes += static_cast<std::uint64_t>(bytes);
  } else {
    blocks_.push_back({now, static_cast<std::uint64_t>(bytes)});
  }
}

// Ages are differences of the 32-bit ticks, so that the counter's wrap changes nothing.
void TransferRate::Forget(std::uint32_t now) {
  while (!blocks_.empty() && now - blocks_.front().tick >= kWindowMs) {
    windowBytes_ -= blocks_.front().bytes;
    blocks_.pop_front();
  }
}

std::optional<std::int32_t> TransferRate::BytesPerSecond(std::uint32_t now) {
  if (!started_) return std::nullopt;
  const std::uint32_t age = now - start_;
  // Until the request has lasted a whole window, the figure is over the time since it.
  const bool young = age < kWindowMs;
  Forget(now);
  if (blocks_.empty()) {
    if (young) return std::nullopt;
    return 0;
  }
  const std::uint64_t bytes = windowBytes_;
  const std::uint64_t span = std::max<std::uint64_t>(young ? age : kWindowMs, kShortestSpanMs);
  const std::uint64_t speed = (bytes * 1000 + span / 2) / span;
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(speed, std::numeric_limits<std::int32_t>::max()));
}

std::string SpeedText(std::int32_t speed) {
  const std::string size = util::ByteSizeToStr(speed);
  char text[64];
  std::snprintf(text, sizeof text, texts::kSpeedFormat, size.c_str());
  return text;
}

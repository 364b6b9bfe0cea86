#include "net/transfer_deadline.h"

#include <algorithm>
#include <string>

#include "net/http_types.h"

namespace net {
namespace {

using std::chrono::milliseconds;

std::string Seconds(milliseconds duration) {
  return std::to_string(duration.count() / 1000) + "." +
         std::to_string(duration.count() % 1000 / 100) + " s";
}

}  // namespace

TransferDeadline::TransferDeadline(const TransferLimits& limits, Clock::time_point connected)
    : limits_(limits),
      headDeadline_(connected + limits.head),
      windowBytes_(limits.speedFloor * static_cast<std::uint64_t>(limits.speedWindow.count()) /
                   1000) {}

void TransferDeadline::StartBody(Clock::time_point now) {
  inBody_ = true;
  total_ = 0;
  samples_.assign(1, {now, 0});
}

void TransferDeadline::Received(std::size_t bytes, Clock::time_point now) {
  if (!inBody_ || bytes == 0) return;
  total_ += bytes;
  // Arrivals closer together than a hundredth of the window share one sample, which keeps
  // their number bounded at any speed; the sample takes the later time, so a merge can only
  // ever favour the server, by that hundredth at most.
  if (samples_.size() > 1 && now - samples_.back().at < limits_.speedWindow / 100) {
    samples_.back() = {now, total_};
  } else {
    samples_.push_back({now, total_});
  }
  while (samples_.size() > 1 && samples_.front().total + windowBytes_ <= total_) {
    samples_.pop_front();
  }
}

TransferDeadline::Clock::time_point TransferDeadline::FailAt() const {
  if (!inBody_) return headDeadline_;
  // Every window that ends later than this starts after the oldest sample that still counts,
  // so it misses that sample's bytes and all before them: fewer than windowBytes_ remain.
  return samples_.front().at + limits_.speedWindow;
}

void TransferDeadline::Check(Clock::time_point now) const {
  if (now < FailAt()) return;
  if (!inBody_)
    throw HttpError("response head not complete within " + Seconds(limits_.head),
                    HttpFailure::Timeout);
  throw HttpError("transfer slower than " + std::to_string(limits_.speedFloor) +
                      " bytes per second over " + Seconds(limits_.speedWindow),
                  HttpFailure::Timeout);
}

milliseconds TransferDeadline::NextWait(milliseconds idle, Clock::time_point now) const {
  const auto left = std::chrono::ceil<milliseconds>(FailAt() - now);
  return std::clamp(left, milliseconds(1), std::max(idle, milliseconds(1)));
}

}  // namespace net

/*
 * Turns the question of what is still missing into one table lookup: Start prepares the lowest
 * version of each tail of the list, the outcome calls move next_ forward, and Version takes the
 * lower of that tail's minimum and the lowest failure.
 */
#include "app/version_reached.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace app {

void VersionReached::Start(std::vector<std::int32_t> versions) {
  versions_ = std::move(versions);
  // One entry more than there are lines, so that lowestFrom_[next_] can still be read once the
  // whole list is taken.
  lowestFrom_.assign(versions_.size() + 1, kNone);
  for (std::size_t i = versions_.size(); i-- > 0;)
    lowestFrom_[i] = std::min<std::int64_t>(lowestFrom_[i + 1], versions_[i]);
  done_.clear();
  lowestFailed_ = kNone;
  next_ = 0;
  lastDone_ = 0;
}

void VersionReached::Reached(std::size_t index) {
  if (index < versions_.size()) next_ = std::max(next_, index + 1);
}

void VersionReached::Done(std::size_t index) {
  if (index >= versions_.size()) return;
  Reached(index);
  done_.insert(versions_[index]);
  lastDone_ = versions_[index];
}

void VersionReached::Failed(std::size_t index) {
  if (index >= versions_.size()) return;
  Reached(index);
  lowestFailed_ = std::min<std::int64_t>(lowestFailed_, versions_[index]);
}

void VersionReached::ListLineFailed(std::size_t index) { Reached(index); }

std::int32_t VersionReached::Version() const {
  // With versions 3, 5, 5 and the first two lines done, next_ is 2 and missing is 5, so the answer
  // is 3.
  const std::int64_t missing =
      std::min(lowestFailed_, lowestFrom_.empty() ? kNone : lowestFrom_[next_]);
  if (missing == kNone) return lastDone_;
  // The highest done version below the lowest one that is missing.
  const auto above = done_.lower_bound(static_cast<std::int32_t>(missing));
  return above == done_.begin() ? 0 : *std::prev(above);
}

}  // namespace app

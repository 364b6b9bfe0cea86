// The version the version file records: the version up to which everything the list names
// has arrived. When no line failed (or none is left), it is the last line's. Otherwise it is
// the highest version of a done line below the lowest version of a line that failed or has not
// been reached yet, 0 when there is none: a version that several lines share (one batch of
// `updater-kit add`) counts only once every one of them is done. A list line that failed lowers
// nothing: the list it could not bring takes nothing from the files the player has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace app {

class VersionReached {
 public:
  // The lines of the list being run, each one's version in list order; none done yet.
  void Start(std::vector<std::int32_t> versions);
  // What became of line `index`; the lines are taken in list order, and every line after the
  // last one told is still to come.
  void Done(std::size_t index);
  void Failed(std::size_t index);
  // A failed list line: it moves the run on without lowering the version.
  void ListLineFailed(std::size_t index);

  std::int32_t Version() const;

 private:
  void Reached(std::size_t index);

  std::vector<std::int32_t> versions_;
  // lowestFrom_[i]: the lowest version among lines i and later (the end holds none).
  std::vector<std::int64_t> lowestFrom_;
  std::set<std::int32_t> done_;  // the versions of the done lines
  std::int64_t lowestFailed_ = kNone;
  std::size_t next_ = 0;  // the first line not taken yet
  std::int32_t lastDone_ = 0;
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
};

}  // namespace app

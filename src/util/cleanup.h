// Runs a piece of work when a scope ends, however it ends: the one way this program undoes a
// step by hand (a flag set for the length of a call, system objects released after a paint).
//
//   util::Cleanup release = [&] { DeleteDC(dc); };
//
// The work must not throw; it runs during unwinding too.
#pragma once

#include <utility>

namespace util {

template <class Work>
class [[nodiscard]] Cleanup {
 public:
  Cleanup(Work work) : work_(std::move(work)) {}  // NOLINT: meant to be written as `= [&] {}`
  ~Cleanup() {
    if (armed_) work_();
  }
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  // Runs the work now instead of at the end of the scope.
  void Run() {
    if (std::exchange(armed_, false)) work_();
  }

 private:
  Work work_;
  bool armed_ = true;
};

}  // namespace util

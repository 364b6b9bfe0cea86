// Gives a variable another value for the length of a scope and puts back the value it found,
// however the scope ends: the way a test puts its own part in place of one of the program's.
//
//   util::AutoReset fetch(form.FetchEachEntry, scripted);
#pragma once

#include <utility>

namespace util {

template <class T>
class [[nodiscard]] AutoReset {
 public:
  AutoReset(T& target, T value)
      : target_(&target), found_(std::exchange(target, std::move(value))) {}
  AutoReset(AutoReset&& other) noexcept
      : target_(std::exchange(other.target_, nullptr)), found_(std::move(other.found_)) {}
  ~AutoReset() {
    if (target_) *target_ = std::move(found_);
  }
  AutoReset(const AutoReset&) = delete;
  AutoReset& operator=(const AutoReset&) = delete;
  AutoReset& operator=(AutoReset&&) = delete;

 private:
  T* target_;
  T found_;
};

// The value given is converted to the variable's type.
template <class T, class Given>
AutoReset(T&, Given) -> AutoReset<T>;

}  // namespace util

// A text with fixed room for N bytes, held in place with its length, like a Pascal string[N]:
// a record that copies by value and never allocates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

template <std::size_t N>
class ShortString {
  static_assert(N > 0, "a ShortString needs room for at least one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  ShortString() = default;
  explicit ShortString(std::string_view text) { *this = text; }

  // Keeps the first N bytes of a longer text. The cut counts bytes, so it may split a
  // double-byte character, just as the fixed-size record it stands for does.
  ShortString& operator=(std::string_view text) {
    length_ = std::min(text.size(), N);
    std::copy_n(text.data(), length_, bytes_);
    return *this;
  }

  std::string_view view() const { return std::string_view(bytes_, length_); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }

 private:
  std::size_t length_ = 0;
  char bytes_[N] = {};
};

}  // namespace util

// A text of at most N bytes that takes the room of its own bytes only, for records kept by the
// hundred thousand: one pointer in place, and its bytes (after one byte of length) on the heap.
// It cuts a longer text as util::ShortString does, which it stands in for where a fixed room of
// N bytes per record would cost more than the texts themselves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace util {

template <std::size_t N>
class CompactText {
  static_assert(N > 0 && N < 256, "a CompactText keeps its length in one byte");

 public:
  static constexpr std::size_t kCapacity = N;

  CompactText() = default;
  explicit CompactText(std::string_view text) { *this = text; }
  CompactText(const CompactText& other) { *this = other.view(); }
  CompactText(CompactText&&) noexcept = default;
  CompactText& operator=(const CompactText& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  CompactText& operator=(CompactText&&) noexcept = default;

  // Keeps the first N bytes of a longer text. The cut counts bytes, so it may split a
  // double-byte character, just as the fixed-size record it stands for does.
  CompactText& operator=(std::string_view text) {
    const std::size_t size = std::min(text.size(), N);
    if (size == 0) {
      bytes_.reset();
      return *this;
    }
    std::unique_ptr<char[]> bytes(new char[size + 1]);
    bytes[0] = static_cast<char>(static_cast<unsigned char>(size));
    std::copy_n(text.data(), size, bytes.get() + 1);
    bytes_ = std::move(bytes);
    return *this;
  }

  std::string_view view() const {
    if (!bytes_) return {};
    return std::string_view(bytes_.get() + 1, static_cast<unsigned char>(bytes_[0]));
  }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return !bytes_; }

  friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CompactText& a, const CompactText& b) {
    return a.view() == b.view();
  }

 private:
  std::unique_ptr<char[]> bytes_;  // null for the empty text
};

}  // namespace util

// Case rules of the protocol texts (host names, cookie attributes, month names, scheme names)
// and of the file names Windows compares: only the 26 ASCII letters have a case, whatever the
// C library's locale says about other bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Whether `text` starts with `prefix`, letters compared without their case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

// Whether `a` and `b` are the same text, letters compared without their case.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

}  // namespace util

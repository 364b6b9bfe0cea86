// The byte ranges of GBK (code page 936) double-byte characters, for code that walks GBK text
// byte by byte and must not split a character (its second byte may be 0x5C, a backslash).
#pragma once

#include <cstddef>
#include <string_view>

namespace util {

inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsGbkTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Whether the bytes at text[i] and text[i + 1] form one double-byte character.
inline bool IsGbkPairAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && IsGbkLeadByte(static_cast<unsigned char>(text[i])) &&
         IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]));
}

}  // namespace util

// UTF-8 encoding and decoding of single code points, for the conversions that walk a text
// character by character, and the conversions between UTF-8 and the wide-character texts of
// the platform's calls (UTF-16 on Windows, UTF-32 elsewhere).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// The code point of the well-formed UTF-8 sequence at `text[i]` into `c`, and its length; 0
// when the bytes there are no such sequence (a cut one, overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c);

// Appends the UTF-8 form of `c` (at most U+10FFFF).
void AppendUtf8(char32_t c, std::string& out);

// Whether the whole text is well-formed UTF-8, as DecodeUtf8 reads it.
bool IsUtf8(std::string_view text);

// Each byte that starts no well-formed sequence becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// A lone surrogate (UTF-16) or a value above U+10FFFF becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

}  // namespace util

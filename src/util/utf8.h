// UTF-8 encoding and decoding of single code points, for the conversions that walk a text
// character by character.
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

}  // namespace util

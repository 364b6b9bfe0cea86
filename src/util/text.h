// Small stateless helpers for the single-byte (GBK) texts the program works with. Lengths and
// positions count bytes; bytes are compared exactly, with no double-byte awareness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// A source this long or longer is refused outright rather than split: it yields no field.
inline constexpr std::size_t kSplitSourceLimit = 20479;

// Cuts the first field off `source`: dividers before it are skipped, the field runs to the next
// divider (or the end), and `rest` is everything after that one divider, untrimmed. Both outputs
// are empty for an empty source, a source of dividers only, or a source of 20479 bytes or more.
void SplitField(std::string_view source, std::string_view dividers, std::string& field,
                std::string& rest);
// The same cut without copying: `field` and `rest` are views into `source`.
void SplitField(std::string_view source, std::string_view dividers, std::string_view& field,
                std::string_view& rest);

// The value of a decimal or hexadecimal integer text with an optional sign, cut to its low 32
// bits; `defaultValue` when the text is not such an integer. Hexadecimal digits follow "0x" or
// "0X", or "$", "x" or "X" after a sign only: a text must start with a digit or a sign.
std::int32_t StrToIntOr(std::string_view text, std::int32_t defaultValue);

// "999 bytes", "1.13 Kb", "2147.48 Mb": decimal units, two decimals rounded half up, with the
// regional decimal sign (DecimalSeparator) or the one given.
std::string ByteSizeToStr(std::int32_t count);
std::string ByteSizeToStr(std::int32_t count, std::string_view decimalSeparator);

}  // namespace util

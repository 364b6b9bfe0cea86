// Splitting a text into lines and joining lines again. A CR LF pair, a lone CR and a lone LF
// each end a line; GBK never uses these bytes inside a double-byte character, so splitting
// bytes is safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {

// The lines of `text`: one more than it has line breaks, so "" is one empty line and a text
// that ends in a break ends in an empty line. The views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// `lines` with `lineBreak` between each two of them.
std::string JoinLines(const std::vector<std::string_view>& lines, std::string_view lineBreak);

// `text` with each of its line breaks written as `lineBreak`.
std::string WithLineBreaks(std::string_view text, std::string_view lineBreak);

}  // namespace util

// Splitting a text into lines and joining lines again. A CR LF pair, a lone CR and a lone LF
// each end a line; GBK never uses these bytes inside a double-byte character, so splitting
// bytes is safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Calls `visit` with each line of `text`, as SplitLines gives them, without keeping them.
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // The next CR and the next LF are each found by a search over many bytes at once, not by a
  // test of every byte: an update list may be megabytes long.
  std::size_t cr = text.find('\r');
  std::size_t lf = text.find('\n');
  std::size_t start = 0;
  while (cr != std::string_view::npos || lf != std::string_view::npos) {
    const std::size_t end = std::min(cr, lf);
    visit(text.substr(start, end - start));
    start = end + 1;
    if (end == cr && lf == end + 1) ++start;  // CR LF ends one line
    if (cr < start) cr = text.find('\r', start);
    if (lf < start) lf = text.find('\n', start);
  }
  visit(text.substr(start));
}

// The lines of `text`: one more than it has line breaks, so "" is one empty line and a text
// that ends in a break ends in an empty line. The views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// `lines` with `lineBreak` between each two of them.
std::string JoinLines(const std::vector<std::string_view>& lines, std::string_view lineBreak);

// `text` with each of its line breaks written as `lineBreak`.
std::string WithLineBreaks(std::string_view text, std::string_view lineBreak);

}  // namespace util

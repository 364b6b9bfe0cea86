#include "util/lines.h"

namespace util {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
  return lines;
}

std::string JoinLines(const std::vector<std::string_view>& lines, std::string_view lineBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += lineBreak;
    text += lines[i];
  }
  return text;
}

std::string WithLineBreaks(std::string_view text, std::string_view lineBreak) {
  return JoinLines(SplitLines(text), lineBreak);
}

}  // namespace util

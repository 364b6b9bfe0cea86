// Files the operator took out of the list for good. The list names each such local name on a
// line of its own, ";retired:" and the name as its line's local name field stood, so that the
// signature covers it and a reader that knows nothing of it sees a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace list {

inline constexpr std::string_view kRetiredPrefix = ";retired:";

// The line that retires `localName` (GBK), without its line end.
std::string RetiredLine(std::string_view localName);

// The local names `text` retires, sorted and each once, cut as a local name is cut; a name that
// an entry of the same list still fetches is not retired.
std::vector<std::string> RetiredNames(std::string_view text);

}  // namespace list

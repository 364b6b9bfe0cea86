// A list that renews itself: the line whose local name is the updater's own list brings the
// next list from the server, and the rules here say whether the run may take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "list/list_read.h"
#include "list/list_signature.h"

namespace list {

// The highest version among the entries of a list's text, or nothing when it has none.
std::optional<std::int32_t> HighestVersion(std::string_view text);

// Why `fetched`, which a list line brought, may not take the place of `running`, the list
// being run; nothing when it may. With a key, the list must be signed by it. Either way it
// must hold an entry line, fit the reader's size limit, and not go back below the highest
// version of the list being run.
std::optional<std::string> RefusalOfFetchedList(std::string_view fetched, std::string_view running,
                                                const std::optional<ListKey>& key);

}  // namespace list

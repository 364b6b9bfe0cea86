// A list that renews itself: the line whose local name is the updater's own list brings the
// next list from the server, and the rules here say whether the run may take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/list_signature.h"
#include "os/files.h"

namespace app {

// Far beyond any real list; a larger one (a link to an endless device, a wrong file, a server's
// endless answer) is refused as unreadable before it can take the player's memory.
inline constexpr std::size_t kMaxListBytes = 64 * 1024 * 1024;

// The highest version among the entries of a list's text, or nothing when it has none.
std::optional<std::int32_t> HighestVersion(std::string_view text);

// The key the program was built with (UPDATE_LIST_KEY), or nothing when it has none.
std::optional<ListKey> BuiltInListKey();

// Why `fetched`, which a list line brought, may not take the place of `running`, the list
// being run; nothing when it may. With a key, the list must be signed by it. Either way it
// must hold an entry line, fit the reader's size limit, and not go back below the highest
// version of the list being run.
std::optional<std::string> RefusalOfFetchedList(std::string_view fetched, std::string_view running,
                                                const std::optional<ListKey>& key);

// Whether a local name names the updater's own list, as the file system compares names.
bool NamesTheList(const std::string& localName);
// The same for a local name already looked up.
bool NamesTheList(const os::NameLookup& local);

}  // namespace app

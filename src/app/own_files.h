// The program's own files in the game folder, which no archive may write (os/reserved_names.h):
// the update list, the record, the version file and the log with its older half.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "os/files.h"

namespace app {

// Their paths below `gameFolder` (an empty one: relative to the game folder).
std::vector<std::filesystem::path> OwnFilesBelow(const std::filesystem::path& gameFolder);

// Whether a local name names the updater's own list, as the file system compares names: the
// line that brings the next list.
bool NamesTheList(const std::string& localName);
// The same for a local name already looked up.
bool NamesTheList(const os::NameLookup& local);

}  // namespace app

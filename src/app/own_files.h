// The program's own files in the game folder, which no archive may write (os/reserved_names.h):
// the update list, the record, the version file and the log with its older half.
#pragma once

#include <filesystem>
#include <vector>

namespace app {

// Their paths below `gameFolder` (an empty one: relative to the game folder).
std::vector<std::filesystem::path> OwnFilesBelow(const std::filesystem::path& gameFolder);

}  // namespace app

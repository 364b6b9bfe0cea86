// Archives made by the `rar` program at test time (it exists on the Linux build machine only).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace test_support {

// Relative UTF-8 path -> content. Paths are bytes on POSIX, so UTF-8 text serves as a path.
using FileTree = std::map<std::string, std::string>;

// Writes every file of `tree` below `base`, making the folders on the way.
void WriteTree(const std::filesystem::path& base, const FileTree& tree);

// Runs `rar` in `workDir` with the arguments as they would be typed into a shell (quiet,
// answering yes, names as UTF-8); true when it succeeded.
bool RunRar(const std::filesystem::path& workDir, const std::string& arguments);

}  // namespace test_support

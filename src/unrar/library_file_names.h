// The names the unrar library's file goes by on this platform.
#pragma once

#include <string>
#include <vector>

namespace unrar {

// Most wanted first.
std::vector<std::string> LibraryFileNames();

}  // namespace unrar

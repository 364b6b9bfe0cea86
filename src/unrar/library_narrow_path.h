// The form in which the unrar library's char* path arguments must be handed over.
#pragma once

#include <string>

namespace unrar {

// Converts a GBK path for the library: the archive's name (forDestPath false) or the
// destination folder of an extraction (forDestPath true), which some builds of the library read
// in another code page than the archive's name. A trailing separator is kept.
std::string LibraryNarrowPath(const std::string& gbk, bool forDestPath);

}  // namespace unrar

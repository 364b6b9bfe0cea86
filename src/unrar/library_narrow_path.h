// The form in which the unrar library's char* path arguments must be handed over.
#pragma once

#include <filesystem>
#include <string>

namespace unrar {

// A path for the library's narrow calls: the archive's name (forDestPath false) or the
// destination folder of an extraction (forDestPath true, with its trailing separator), which
// some builds of the library read in another code page than the archive's name. `direct` is
// false when the narrow code page cannot hold the path as it stands; the text is then a
// stand-in that may still name it (its short form, say), and the library's wide calls are the
// better choice where it has them.
std::string LibraryNarrowPath(const std::filesystem::path& path, bool forDestPath, bool& direct);

}  // namespace unrar

#include "unrar/library_narrow_path.h"

#include "os/files.h"

namespace unrar {

// The library converts both paths with the C library's multibyte conversion, which the program
// sets to UTF-8 (os::UseUtf8CharacterConversion): the native UTF-8 path serves for both.
std::string LibraryNarrowPath(const std::string& gbk, bool /*forDestPath*/) {
  return os::NativePath(gbk);
}

}  // namespace unrar

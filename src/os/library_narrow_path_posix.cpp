#include "os/path_forms.h"

namespace os {

// The library converts both paths with the C library's multibyte conversion, which the
// extractor sets to UTF-8 around its calls: the native bytes serve for both.
std::string LibraryNarrowPath(const std::filesystem::path& path, bool forDestPath, bool& direct) {
  direct = true;
  return forDestPath ? (path / "").native() : path.native();
}

}  // namespace os

#include "list/list_read.h"

#include "os/own_names.h"
#include "os/path_forms.h"

namespace list {

std::string ReadListText(const std::string& path) {
  return os::ReadOwnFile(os::PlatformPath(path), os::OwnKind::ReadOnlyFile, kMaxListBytes, path);
}

}  // namespace list

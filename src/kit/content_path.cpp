#include "kit/content_path.h"

namespace kit {

std::string ContentTag(const util::Sha256Digest& sha256) {
  return util::Sha256Hex(sha256).substr(0, kContentTagDigits);
}

std::string ContentPath(std::string_view under, std::string_view name,
                        const util::Sha256Digest& sha256) {
  std::string path(under);
  if (!path.empty()) path += '/';
  path += ContentTag(sha256);
  path += '/';
  path += name;
  return path;
}

bool IsContentPath(std::string_view pathField, const util::Sha256Digest& sha256) {
  const std::string tag = ContentTag(sha256);
  // A folder, so never the last part; the tag holds only hex digits, which the list's %XX form
  // leaves as they are.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = pathField.find('/', start);
    if (end == std::string_view::npos) return false;
    if (pathField.substr(start, end - start) == tag) return true;
    start = end + 1;
  }
}

}  // namespace kit

#include "os/reserved_names.h"

#include <cwctype>
#include <system_error>

#include "os/sibling_names.h"

namespace os {

namespace fs = std::filesystem;

namespace {

using NativeName = fs::path::string_type;

// A name as the platform tells names apart. Windows takes names in any case (ours are ASCII, so
// folding ASCII and the letters towlower knows is enough) and drops trailing dots and spaces;
// POSIX takes them byte for byte.
NativeName Comparable(NativeName name) {
  if constexpr (fs::path::preferred_separator == '\\') {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    for (auto& unit : name) unit = static_cast<fs::path::value_type>(std::towlower(unit));
  }
  return name;
}

// The parts of a path as the program splits it: at either slash on every platform, as the
// program's own paths are split (files.h).
std::vector<NativeName> Parts(const fs::path& path) {
  std::vector<NativeName> parts;
  NativeName part;
  for (const auto unit : path.native()) {
    if (unit == '/' || unit == '\\') {
      if (!part.empty()) parts.push_back(Comparable(part));
      part.clear();
    } else {
      part += unit;
    }
  }
  if (!part.empty()) parts.push_back(Comparable(part));
  return parts;
}

}  // namespace

bool IsOwnEntryName(const NativeName& name) {
  NativeName comparable = Comparable(name);
  static const NativeName staging = Comparable(fs::path(kStagingFolderName).native());
  if (comparable == staging || ParseSiblingName(comparable).has_value()) return true;
  // What was moved out of the way of a name of ours, with or without its number.
  static const NativeName movedAside = fs::path(kMovedAsideEnding).native();
  if (!comparable.empty() && comparable.back() >= '1' && comparable.back() <= '9') {
    comparable.pop_back();
  }
  return comparable.size() > movedAside.size() &&
         comparable.compare(comparable.size() - movedAside.size(), movedAside.size(), movedAside) ==
             0;
}

bool IsOwnPlace(const fs::path& destination, const fs::path& relative,
                const std::vector<fs::path>& ownFiles) {
  const std::vector<NativeName> parts = Parts(relative);
  for (const NativeName& part : parts) {
    if (IsOwnEntryName(part)) return true;
  }
  if (parts.empty()) return false;
  const fs::path place = (destination / relative).lexically_normal();
  for (const fs::path& own : ownFiles) {
    // Most entries differ by their last name already: only a match costs a look at the disk.
    if (Parts(own.filename()) != std::vector<NativeName>{parts.back()}) continue;
    if (Parts(place) == Parts(own.lexically_normal())) return true;
    // The same folder under another spelling (a link, a short name, another case).
    std::error_code error;
    if (fs::equivalent(place.parent_path(), own.parent_path(), error)) return true;
  }
  return false;
}

}  // namespace os

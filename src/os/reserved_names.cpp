#include "os/reserved_names.h"

#include <system_error>

#include "os/sibling_names.h"

namespace os {

namespace fs = std::filesystem;

namespace {

using NativeName = fs::path::string_type;

constexpr bool kWindowsNames = fs::path::preferred_separator == '\\';

// A name as a platform tells names apart. Windows takes names in any case (ours are ASCII, and
// no other letter ever folds to an ASCII one) and drops trailing dots and spaces; POSIX takes
// them byte for byte.
NativeName Comparable(NativeName name, bool windowsNames) {
  if (windowsNames) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    for (auto& unit : name) {
      if (unit >= 'A' && unit <= 'Z') unit = static_cast<fs::path::value_type>(unit - 'A' + 'a');
    }
  }
  return name;
}

// The parts of a path as the program splits it: at either slash on every platform, as the
// program's own paths are split (files.h).
std::vector<NativeName> Parts(const fs::path& path, bool windowsNames = kWindowsNames) {
  std::vector<NativeName> parts;
  NativeName part;
  for (const auto unit : path.native()) {
    if (unit == '/' || unit == '\\') {
      if (!part.empty()) parts.push_back(Comparable(part, windowsNames));
      part.clear();
    } else {
      part += unit;
    }
  }
  if (!part.empty()) parts.push_back(Comparable(part, windowsNames));
  return parts;
}

// Whether a part of the path names a name of ours, by the rule of names given.
bool HasOwnEntryName(const std::vector<NativeName>& parts, bool windowsNames) {
  for (const NativeName& part : parts) {
    if (IsOwnEntryName(part, windowsNames)) return true;
  }
  return false;
}

// Whether a part of `relative` that could be a short (8.3) name, which Windows makes with a
// "~", reaches one of ours under its long name: the staging folder or one of `ownFiles`. Only
// what exists can have a short name, and only such a part costs a look at the disk.
bool ReachesOursByShortName(const fs::path& destination, const fs::path& relative,
                            const std::vector<fs::path>& ownFiles) {
  if (!kWindowsNames) return false;
  fs::path at = destination;
  for (const fs::path& part : relative) {
    at /= part;
    if (part.native().find(static_cast<fs::path::value_type>('~')) == NativeName::npos) continue;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(at, error))) return false;
    if (fs::equivalent(at, destination / kStagingFolderName, error)) return true;
    for (const fs::path& own : ownFiles) {
      if (fs::equivalent(at, own, error)) return true;
    }
  }
  return false;
}

}  // namespace

bool IsOwnEntryName(const NativeName& name, bool windowsNames) {
  NativeName comparable = Comparable(name, windowsNames);
  static const NativeName staging = fs::path(kStagingFolderName).native();
  if (comparable == staging || ParseSiblingName(comparable).has_value()) return true;
  // What was moved out of the way of a name of ours, or a file the list retired, with or
  // without its number.
  if (!comparable.empty() && comparable.back() >= '1' && comparable.back() <= '9') {
    comparable.pop_back();
  }
  static const NativeName endings[] = {fs::path(kMovedAsideEnding).native(),
                                       fs::path(kRetiredEnding).native()};
  for (const NativeName& ending : endings) {
    if (comparable.size() > ending.size() &&
        comparable.compare(comparable.size() - ending.size(), ending.size(), ending) == 0) {
      return true;
    }
  }
  return false;
}

bool IsOwnEntryName(const NativeName& name) { return IsOwnEntryName(name, kWindowsNames); }

bool IsOwnPlace(const fs::path& destination, const fs::path& relative,
                const std::vector<fs::path>& ownFiles) {
  const std::vector<NativeName> parts = Parts(relative);
  if (HasOwnEntryName(parts, kWindowsNames)) return true;
  if (parts.empty()) return false;
  if (ReachesOursByShortName(destination, relative, ownFiles)) return true;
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

namespace os {

bool IsOwnPlaceOnAnyPlatform(const fs::path& relative, const std::vector<fs::path>& ownBelow) {
  // Windows merges more names than POSIX does: what it refuses covers what either refuses.
  const std::vector<NativeName> parts = Parts(relative.lexically_normal(), true);
  if (HasOwnEntryName(parts, true)) return true;
  for (const fs::path& own : ownBelow) {
    if (!parts.empty() && Parts(own.lexically_normal(), true) == parts) return true;
  }
  return false;
}

}  // namespace os

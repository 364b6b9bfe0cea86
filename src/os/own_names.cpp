// What both platforms share of the own names: the clearing and the one more try.
#include "os/own_names.h"

#include <utility>

#include "os/files_platform.h"
#include "os/own_names_platform.h"
#include "os/sibling_names.h"

namespace os {

OwnHandle::OwnHandle(OwnHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

OwnHandle& OwnHandle::operator=(OwnHandle&& other) noexcept {
  if (this != &other) {
    OwnHandle closing(std::exchange(handle_, std::exchange(other.handle_, kNone)));
  }
  return *this;
}

std::intptr_t OwnHandle::Release() { return std::exchange(handle_, kNone); }

namespace {

// Renames what has the name to a free name beside it; never over anything.
bool MoveAside(const std::filesystem::path& path) {
  for (int number = 0; number < kNamesToTry; ++number) {
    if (MoveToFreeName(path, SiblingName(path, kMovedAsideEnding, number))) return true;
  }
  return false;
}

}  // namespace

bool ClearWrongOwnName(const std::filesystem::path& path, OwnKind kind) {
  switch (ClassifyOwnName(path, kind)) {
    case OwnNameClass::Missing:
    case OwnNameClass::Right:
      return true;
    case OwnNameClass::Removable:
      return RemoveOwnName(path);
    case OwnNameClass::Keepable:
      return MoveAside(path) || (kind == OwnKind::Folder && RemoveOwnName(path));
    case OwnNameClass::Unknown:
      break;
  }
  return false;
}

OwnOpening OpenOwnNameClearing(const std::filesystem::path& path, OwnKind kind, OwnAccess access) {
  OwnOpening opening = OpenOwnName(path, kind, access);
  const bool writing = access == OwnAccess::Append || access == OwnAccess::Write;
  if (opening.found == OwnFound::Failed && opening.denied && writing &&
      ClassifyOwnName(path, kind) == OwnNameClass::Right) {
    if (!MoveAside(path)) return opening;
    return OpenOwnName(path, kind, access);
  }
  if (opening.found != OwnFound::Wrong || !ClearWrongOwnName(path, kind)) return opening;
  return OpenOwnName(path, kind, access);
}

std::string WhyNotOpened(const OwnOpening& opening) {
  switch (opening.found) {
    case OwnFound::Missing:
      return "its folder is missing or not a folder";
    case OwnFound::Wrong:
      return "something else has the name";
    case OwnFound::Right:
    case OwnFound::Failed:
      break;
  }
  return opening.reason.empty() ? "something else has the name" : opening.reason;
}

OwnFound LookAtOwnName(const std::filesystem::path& path, OwnKind kind) {
  switch (ClassifyOwnName(path, kind)) {
    case OwnNameClass::Missing:
      return OwnFound::Missing;
    case OwnNameClass::Right:
      return OwnFound::Right;
    case OwnNameClass::Removable:
    case OwnNameClass::Keepable:
      return OwnFound::Wrong;
    case OwnNameClass::Unknown:
      break;
  }
  return OwnFound::Failed;
}

}  // namespace os

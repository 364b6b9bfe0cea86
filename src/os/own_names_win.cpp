#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "os/files.h"
#include "os/long_path_win.h"
#include "os/own_names.h"
#include "os/own_names_platform.h"
#include "os/system_message_win.h"
#include "os/windows_win.h"
#include "util/gbk.h"

namespace os {

OwnHandle::~OwnHandle() {
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

namespace {

std::string Reason(DWORD error) { return SystemMessage(error); }

bool RightKind(DWORD attributes, DWORD links, OwnKind kind) {
  // A reparse point (a symbolic link, a junction) is never followed, so never right.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  if (kind == OwnKind::Folder) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (kind == OwnKind::ReadOnlyFile) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A second name would make whatever is written here land in a file elsewhere too.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && links == 1;
}

}  // namespace

OwnOpening OpenOwnName(const std::filesystem::path& path, OwnKind kind, OwnAccess access) {
  OwnOpening opening;
  if (kind == OwnKind::Folder && access != OwnAccess::Look) {
    opening.reason = "a folder is only looked at";
    return opening;
  }
  DWORD rights = GENERIC_READ;
  DWORD share = FILE_SHARE_READ;
  DWORD disposition = OPEN_EXISTING;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it leads to.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  switch (access) {
    case OwnAccess::Read:
      break;
    case OwnAccess::Hold:
      share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    case OwnAccess::Look:
      rights = FILE_READ_ATTRIBUTES;
      share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      flags |= FILE_FLAG_BACKUP_SEMANTICS;  // the only way a folder opens
      break;
    case OwnAccess::Append:
    case OwnAccess::Write:
      // Never CREATE_ALWAYS: that would empty whatever a second name shares before its kind
      // is known.
      rights = GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      break;
  }
  const std::wstring name = LongPathForm(path.native());
  HANDLE file = CreateFileW(name.c_str(), rights, share, nullptr, disposition, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      opening.found = OwnFound::Missing;
      return opening;
    }
    // A folder opened as a file answers "access denied".
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !RightKind(attributes, 1, kind)) {
      opening.found = OwnFound::Wrong;
      return opening;
    }
    opening.reason = Reason(error);
    opening.denied = error == ERROR_ACCESS_DENIED;
    return opening;
  }
  OwnHandle handle(reinterpret_cast<std::intptr_t>(file));
  // A pipe, a console or another device is no file of ours.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    opening.found = OwnFound::Wrong;
    return opening;
  }
  if (!GetFileInformationByHandle(file, &information)) {
    opening.reason = Reason(GetLastError());
    return opening;
  }
  if (!RightKind(information.dwFileAttributes, information.nNumberOfLinks, kind)) {
    opening.found = OwnFound::Wrong;
    return opening;
  }
  LARGE_INTEGER start{};
  if (access == OwnAccess::Write &&
      (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file))) {
    opening.reason = Reason(GetLastError());
    return opening;
  }
  if (access == OwnAccess::Append && !SetFilePointerEx(file, start, nullptr, FILE_END)) {
    opening.reason = Reason(GetLastError());
    return opening;
  }
  opening.found = OwnFound::Right;
  opening.handle = std::move(handle);
  return opening;
}

bool RewriteOwnFile(const OwnHandle& handle, std::string_view bytes) {
  const HANDLE file = reinterpret_cast<HANDLE>(handle.get());
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return SetEndOfFile(file) != 0;
}

std::string ReadOwnFile(const std::filesystem::path& path, OwnKind kind, std::size_t maxBytes,
                        const std::string& shownAs) {
  const OwnOpening opening = OpenOwnName(path, kind, OwnAccess::Read);
  const auto fail = [&](const std::string& what, DWORD error) {
    throw FileError(what + " \"" + shownAs + "\": " + Reason(error));
  };
  if (opening.found == OwnFound::Missing) fail("Cannot open file", ERROR_FILE_NOT_FOUND);
  if (opening.found == OwnFound::Wrong) fail("Not a regular file", ERROR_INVALID_FUNCTION);
  if (opening.found != OwnFound::Right) {
    throw FileError("Cannot open file \"" + shownAs + "\": " + opening.reason);
  }
  HANDLE file = reinterpret_cast<HANDLE>(opening.handle.get());
  std::string bytes;
  // Room for the whole file at once: a long list would otherwise be copied as it grows.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size)) {
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart), maxBytes)));
  }
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
      fail("Cannot read file", GetLastError());
    if (got == 0) break;
    if (got > maxBytes - bytes.size()) fail("Cannot read file", ERROR_FILE_TOO_LARGE);
    bytes.append(buffer, got);
  }
  return bytes;
}

OwnNameClass ClassifyOwnName(const std::filesystem::path& path, OwnKind kind) {
  const std::wstring name = LongPathForm(path.native());
  const DWORD attributes = GetFileAttributesW(name.c_str());  // of a link itself
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OwnNameClass::Missing
                                                                          : OwnNameClass::Unknown;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return OwnNameClass::Removable;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder) return kind == OwnKind::Folder ? OwnNameClass::Right : OwnNameClass::Keepable;
  DWORD links = 1;
  HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
      links = 0;
    } else if (GetFileInformationByHandle(file, &information)) {
      links = information.nNumberOfLinks;
    }
    CloseHandle(file);
  }
  if (links == 0) return OwnNameClass::Removable;  // a device
  if (kind == OwnKind::ReadOnlyFile) return OwnNameClass::Right;
  if (links != 1) return OwnNameClass::Removable;
  return kind == OwnKind::File ? OwnNameClass::Right : OwnNameClass::Keepable;
}

bool RemoveOwnName(const std::filesystem::path& path) {
  const std::wstring name = LongPathForm(path.native());
  if (DeleteFileW(name.c_str()) || RemoveDirectoryW(name.c_str())) return true;
  // A read-only name: the attribute goes first.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (DeleteFileW(name.c_str()) || RemoveDirectoryW(name.c_str())) return true;
  SetFileAttributesW(name.c_str(), attributes);
  return false;
}

}  // namespace os

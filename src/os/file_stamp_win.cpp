#include <vector>

#include "os/file_stamp.h"
#include "os/long_path_win.h"
#include "os/path_forms.h"
#include "os/windows_win.h"

namespace os {

namespace {

std::int64_t Ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

// A name as the file system compares it: without case.
std::wstring Folded(std::wstring name) {
  if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) { return StampOf(PlatformPath(path)); }

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  // In the long form when long, as every other look at the player's files: a file past MAX_PATH
  // (deep in the game folder, or placed there by an archive) would otherwise have no stamp.
  HANDLE file = CreateFileW(LongPathForm(path.native()).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  const bool changeKnown =
      known && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(file);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  FileStamp stamp;
  stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.modified = Ticks(info.ftLastWriteTime);
  stamp.changed = changeKnown ? static_cast<std::int64_t>(basic.ChangeTime.QuadPart) : 0;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return stamp;
}

FolderStamps::Folder FolderStamps::Read(const std::filesystem::path& path) {
  Folder folder;
  HANDLE handle = CreateFileW(LongPathForm(path.native()).c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return folder;
  // The volume as StampOf reads it from a file's handle; a file on another volume below this
  // folder is reached through a mount point, which is a link here and asked of the file.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    CloseHandle(handle);
    return folder;
  }
  std::vector<unsigned long long> buffer(64 * 1024 / sizeof(unsigned long long));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle, kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
    kind = FileIdBothDirectoryInfo;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
    while (true) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      Found found;
      if (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        found.askFile = true;  // StampOf follows a link: so must its answer
      } else if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        FileStamp stamp;
        stamp.size = static_cast<std::uint64_t>(entry->EndOfFile.QuadPart);
        stamp.modified = static_cast<std::int64_t>(entry->LastWriteTime.QuadPart);
        stamp.changed = static_cast<std::int64_t>(entry->ChangeTime.QuadPart);
        stamp.volume = info.dwVolumeSerialNumber;
        stamp.id = static_cast<std::uint64_t>(entry->FileId.QuadPart);
        found.stamp = stamp;
      }
      const auto [place, added] = folder.names.try_emplace(Folded(name), found);
      // Two names that only a case-sensitive folder tells apart: the file itself says which.
      if (!added) place->second = Found{std::nullopt, true};
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  const DWORD error = GetLastError();
  CloseHandle(handle);
  // A reading cut short answers nothing: each file is asked.
  folder.read = error == ERROR_NO_MORE_FILES;
  if (!folder.read) folder.names.clear();
  return folder;
}

std::optional<FileStamp> FolderStamps::Of(const std::filesystem::path& path) {
  auto [at, added] = folders_.try_emplace(path.parent_path().native());
  if (added) at->second = Read(at->first);
  const Folder& folder = at->second;
  if (!folder.read) return StampOf(path);
  const auto found = folder.names.find(Folded(path.filename().native()));
  // A name the reading did not show may still reach a file (by its short name, say).
  if (found == folder.names.end() || found->second.askFile) return StampOf(path);
  return found->second.stamp;
}

std::int64_t FileClockNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return Ticks(now);
}

std::int64_t FileClockSecond() { return 10000000; }

bool IsPlainFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(PlatformPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace os

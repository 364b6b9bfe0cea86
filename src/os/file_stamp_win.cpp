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

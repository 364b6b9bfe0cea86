#include <sys/stat.h>
#include <time.h>

#include "os/file_stamp.h"
#include "os/files.h"

namespace os {

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  return StampOf(std::filesystem::path(NativePath(path)));
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  stamp.volume = static_cast<std::uint64_t>(info.st_dev);
  stamp.id = static_cast<std::uint64_t>(info.st_ino);
  return stamp;
}

std::optional<FileStamp> FolderStamps::Of(const std::filesystem::path& path) {
  return StampOf(path);
}

std::int64_t FileClockNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

std::int64_t FileClockSecond() { return 1000000000; }

bool IsPlainFile(const std::string& path) {
  struct stat info {};
  return lstat(NativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace os

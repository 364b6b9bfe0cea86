#include "os/file_lock.h"
#include "os/long_path_win.h"
#include "os/windows_win.h"
#include "util/gbk.h"

namespace os {

namespace {

// The locked byte lies far beyond any end of the file, so that reading and writing the file are
// never in its way; Windows lets a lock reach past the end.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

}  // namespace

FileLock FileLock::TryTake(const std::string& path) {
  return TryTakeNative(std::filesystem::path(util::GbkToWide(path)));
}

FileLock FileLock::TryTakeNative(const std::filesystem::path& path) {
  FileLock lock;
  // The handle shares everything: others may still read, write or replace the file.
  HANDLE file = CreateFileW(LongPathForm(path.native()).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lock;
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) lock.state_ = State::Busy;
    return lock;
  }
  lock.handle_ = reinterpret_cast<std::intptr_t>(file);
  lock.state_ = State::Held;
  return lock;
}

void FileLock::Release() noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing unlocks
  handle_ = -1;
  state_ = State::NoLock;
}

}  // namespace os

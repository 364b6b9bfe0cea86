#include "os/file_lock.h"
#include "os/own_names.h"
#include "os/windows_win.h"
#include "util/gbk_wide_win.h"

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
  // A link or a pipe at the name is no file to lock.
  OwnOpening opening = OpenOwnName(path, OwnKind::ReadOnlyFile, OwnAccess::Hold);
  if (opening.found != OwnFound::Right) return lock;
  HANDLE file = reinterpret_cast<HANDLE>(opening.handle.get());
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) lock.state_ = State::Busy;
    return lock;
  }
  lock.handle_ = opening.handle.Release();
  lock.state_ = State::Held;
  return lock;
}

void FileLock::Release() noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing unlocks
  handle_ = -1;
  state_ = State::NoLock;
}

}  // namespace os

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include "os/file_lock.h"
#include "os/files.h"
#include "os/own_names.h"

namespace os {

FileLock FileLock::TryTake(const std::string& path) {
  return TryTakeNative(std::filesystem::path(NativePath(path)));
}

FileLock FileLock::TryTakeNative(const std::filesystem::path& path) {
  FileLock lock;
  // Close-on-exec: the game the updater starts must not keep the lock for its whole life. A
  // FIFO or a link at the name is no file to lock, and its open never waits.
  OwnOpening opening = OpenOwnName(path, OwnKind::ReadOnlyFile, OwnAccess::Hold);
  if (opening.found != OwnFound::Right) return lock;
  if (flock(static_cast<int>(opening.handle.get()), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) lock.state_ = State::Busy;
    return lock;
  }
  lock.handle_ = opening.handle.Release();
  lock.state_ = State::Held;
  return lock;
}

void FileLock::Release() noexcept {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing the last descriptor unlocks
  handle_ = -1;
  state_ = State::NoLock;
}

}  // namespace os

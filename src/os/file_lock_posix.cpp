#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include "os/file_lock.h"
#include "os/files.h"

namespace os {

FileLock FileLock::TryTake(const std::string& path) {
  return TryTakeNative(std::filesystem::path(NativePath(path)));
}

FileLock FileLock::TryTakeNative(const std::filesystem::path& path) {
  FileLock lock;
  // Close-on-exec: the game the updater starts must not keep the lock for its whole life.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lock;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) lock.state_ = State::Busy;
    return lock;
  }
  lock.handle_ = fd;
  lock.state_ = State::Held;
  return lock;
}

void FileLock::Release() noexcept {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // closing the last descriptor unlocks
  handle_ = -1;
  state_ = State::NoLock;
}

}  // namespace os

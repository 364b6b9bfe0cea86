// The owner's moves; taking and releasing the lock are per platform.
#include "os/file_lock.h"

#include <utility>

namespace os {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : state_(std::exchange(other.state_, State::NoLock)),
      handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::exchange(other.state_, State::NoLock);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

}  // namespace os

// An advisory lock on a file, held by this process for as long as its owner lives. Reading and
// writing the file go on as without it; only a second lock on the same file is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace os {

class FileLock {
 public:
  enum class State {
    Held,    // this process holds the lock
    Busy,    // another process (or another owner here) holds it
    NoLock,  // the file could not be opened or locked for another reason
  };

  // Tries, without waiting, to lock the existing file at `path` (GBK) exclusively. The lock
  // goes with the owner, and with the process; a started program never inherits it.
  static FileLock TryTake(const std::string& path);
  // The same for a file at a native path.
  static FileLock TryTakeNative(const std::filesystem::path& path);

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  State state() const { return state_; }

 private:
  void Release() noexcept;  // per platform
  State state_ = State::NoLock;
  std::intptr_t handle_ = -1;  // a file descriptor on POSIX, a HANDLE on Windows
};

}  // namespace os

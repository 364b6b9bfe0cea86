// The owner of one archive the unrar library holds open: whichever way the scope that opened it
// ends, the archive is closed once.
#pragma once

#include <utility>

#include "unrar/unrar_api.h"

namespace unrar {

class ArchiveHandle {
 public:
  ArchiveHandle() = default;
  // Takes a handle that RAROpenArchive or RAROpenArchiveEx returned, null for a failed open.
  explicit ArchiveHandle(ArchiveHandleType handle) : handle_(handle) {}
  ~ArchiveHandle() { Close(); }
  ArchiveHandle(ArchiveHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ArchiveHandle& operator=(ArchiveHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  ArchiveHandleType get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // Closes the archive now: the library's result, ERAR_SUCCESS when none was open. The library
  // crashes on a null handle, so none is ever passed to it.
  int Close();

 private:
  ArchiveHandleType handle_ = nullptr;
};

}  // namespace unrar

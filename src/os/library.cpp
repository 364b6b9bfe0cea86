// The ownership rules of a loaded library; loading and unloading are the platform files' part.
#include "os/library.h"

#include <utility>

namespace os {

LoadedLibrary::~LoadedLibrary() { Reset(); }

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace os

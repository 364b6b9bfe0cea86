#include "os/library.h"

#include <dlfcn.h>

#include <utility>

#include "os/files.h"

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

LoadedLibrary LoadedLibrary::LoadFromPath(const std::string& path) {
  const std::string native = NativePath(path);
  // dlopen searches only when the name has no slash; a full path is taken as it is.
  if (native.find('/') == std::string::npos) return LoadedLibrary();
  return LoadedLibrary(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
}

LoadedLibrary LoadedLibrary::LoadFromSystem(const std::string& fileName) {
  // A bare name makes the dynamic loader look in its configured library folders
  // (ld.so.cache, /lib, /usr/lib), never in the working directory.
  if (fileName.find('/') != std::string::npos) return LoadedLibrary();
  return LoadedLibrary(dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::Reset() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace os

#include "os/library.h"

#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

#include "os/files.h"

// The multiarch triplet of the target, such as "x86_64-linux-gnu"; set by the build.
#ifndef UPDATER_LIBRARY_ARCH
#define UPDATER_LIBRARY_ARCH ""
#endif

namespace os {

namespace {

// The folders the system installs libraries into, most local first, with the multiarch
// subfolders (such as x86_64-linux-gnu) when the build knows the target's triplet.
std::vector<std::string> SystemLibraryFolders() {
  const std::string arch = UPDATER_LIBRARY_ARCH;
  std::vector<std::string> folders;
  for (const char* base : {"/usr/local/lib", "/usr/lib", "/lib"}) {
    if (!arch.empty()) folders.push_back(std::string(base) + "/" + arch);
    folders.push_back(base);
  }
  return folders;
}

}  // namespace

LoadedLibrary LoadedLibrary::LoadFromPath(const std::string& path) {
  return LoadFromNativePath(PlatformPath(path));
}

LoadedLibrary LoadedLibrary::LoadFromNativePath(const std::filesystem::path& path) {
  const std::string& native = path.native();
  // dlopen searches only when the name has no slash; a full path is taken as it is.
  if (native.find('/') == std::string::npos) return LoadedLibrary();
  return LoadedLibrary(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
}

LoadedLibrary LoadedLibrary::LoadFromSystem(const std::string& fileName) {
  const std::string name = NativePath(fileName);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return LoadedLibrary();
  }
  // A bare name would make the dynamic loader consult LD_LIBRARY_PATH, which may name the
  // working directory; only full paths in the system's own library folders are tried.
  for (const std::string& folder : SystemLibraryFolders()) {
    const std::string path = folder + "/" + name;
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return LoadedLibrary(handle);
  }
  return LoadedLibrary();
}

void* LoadedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void LoadedLibrary::Reset() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace os

#include "unrar/unrar_binding.h"

#include <utility>

#include "os/files.h"
#include "os/library.h"
#include "unrar/library_file_names.h"

namespace unrar {

#define UNRAR_DEFINE_ENTRY_POINT(name) name##Fn name = nullptr;
UNRAR_EXPORTS(UNRAR_DEFINE_ENTRY_POINT)
#undef UNRAR_DEFINE_ENTRY_POINT

namespace {

os::LoadedLibrary Library;
std::optional<std::vector<std::string>> TestCandidates;

os::LoadedLibrary FindLibrary() {
  if (TestCandidates) {
    for (const std::string& path : *TestCandidates) {
      if (os::LoadedLibrary found = os::LoadedLibrary::LoadFromPath(path)) return found;
    }
    return {};
  }
  // The updater's own folder may hold its own copy; the working directory is never searched, so
  // a file dropped into the game's folder is not loaded as code unless that is our own folder.
  // Every name is tried there before the system is asked for any of them.
  // The folder is taken as the system names it, so that a name GBK cannot hold still finds it.
  const std::filesystem::path ownFolder = os::ExecutableFolder();
  if (!ownFolder.empty()) {
    for (const std::string& name : LibraryFileNames()) {
      if (os::LoadedLibrary found = os::LoadedLibrary::LoadFromNativePath(ownFolder / name)) {
        return found;
      }
    }
  }
  for (const std::string& name : LibraryFileNames()) {
    if (os::LoadedLibrary found = os::LoadedLibrary::LoadFromSystem(name)) return found;
  }
  return {};
}

template <typename Fn>
void Resolve(Fn& entryPoint, const char* exportName) {
  entryPoint = reinterpret_cast<Fn>(Library.Symbol(exportName));
}

}  // namespace

void LoadUnRarLibrary() {
  os::LoadedLibrary found = FindLibrary();
  if (!found) return;
  Library = std::move(found);
#define UNRAR_RESOLVE_ENTRY_POINT(name) Resolve(name, #name);
  UNRAR_EXPORTS(UNRAR_RESOLVE_ENTRY_POINT)
#undef UNRAR_RESOLVE_ENTRY_POINT
}

void FreeUnRarLibrary() {
  if (!Library) return;
  Library.Reset();
#define UNRAR_EMPTY_ENTRY_POINT(name) name = nullptr;
  UNRAR_EXPORTS(UNRAR_EMPTY_ENTRY_POINT)
#undef UNRAR_EMPTY_ENTRY_POINT
}

bool UnRarLoaded() { return static_cast<bool>(Library); }

void SetUnRarLibraryCandidatesForTesting(std::optional<std::vector<std::string>> fullPaths) {
  TestCandidates = std::move(fullPaths);
}

}  // namespace unrar

#include "unrar/unrar_binding.h"

#include <utility>

#include "os/files.h"
#include "os/library.h"

namespace unrar {

RAROpenArchiveFn RAROpenArchive = nullptr;
RAROpenArchiveExFn RAROpenArchiveEx = nullptr;
RARCloseArchiveFn RARCloseArchive = nullptr;
RARReadHeaderFn RARReadHeader = nullptr;
RARReadHeaderExFn RARReadHeaderEx = nullptr;
RARProcessFileFn RARProcessFile = nullptr;
RARSetCallbackFn RARSetCallback = nullptr;
RARSetChangeVolProcFn RARSetChangeVolProc = nullptr;
RARSetProcessDataProcFn RARSetProcessDataProc = nullptr;
RARSetPasswordFn RARSetPassword = nullptr;
RARGetDllVersionFn RARGetDllVersion = nullptr;

namespace {

os::LoadedLibrary Library;
bool Loaded = false;
std::optional<std::vector<std::string>> TestCandidates;

// The library's file names, most wanted first. Debian installs the versioned name; the bare one
// comes with its development package or with a copy placed beside the updater.
std::vector<std::string> LibraryFileNames() {
#ifdef _WIN32
  return {"unrar.dll"};
#else
  return {"libunrar.so", "libunrar.so.5"};
#endif
}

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
  const std::string ownFolder = os::ExtractFilePath(os::ExecutablePath());
  if (!ownFolder.empty()) {
    for (const std::string& name : LibraryFileNames()) {
      if (os::LoadedLibrary found = os::LoadedLibrary::LoadFromPath(ownFolder + name)) {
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
  Loaded = true;
  Resolve(RAROpenArchive, "RAROpenArchive");
  Resolve(RAROpenArchiveEx, "RAROpenArchiveEx");
  Resolve(RARCloseArchive, "RARCloseArchive");
  Resolve(RARReadHeader, "RARReadHeader");
  Resolve(RARReadHeaderEx, "RARReadHeaderEx");
  Resolve(RARProcessFile, "RARProcessFile");
  Resolve(RARSetCallback, "RARSetCallback");
  Resolve(RARSetChangeVolProc, "RARSetChangeVolProc");
  Resolve(RARSetProcessDataProc, "RARSetProcessDataProc");
  Resolve(RARSetPassword, "RARSetPassword");
  Resolve(RARGetDllVersion, "RARGetDllVersion");
}

void FreeUnRarLibrary() {
  if (!Library) return;
  Library.Reset();
  Loaded = false;
  RAROpenArchive = nullptr;
  RAROpenArchiveEx = nullptr;
  RARCloseArchive = nullptr;
  RARReadHeader = nullptr;
  RARReadHeaderEx = nullptr;
  RARProcessFile = nullptr;
  RARSetCallback = nullptr;
  RARSetChangeVolProc = nullptr;
  RARSetProcessDataProc = nullptr;
  RARSetPassword = nullptr;
  RARGetDllVersion = nullptr;
}

bool UnRarLoaded() { return Loaded; }

void SetUnRarLibraryCandidatesForTesting(std::optional<std::vector<std::string>> fullPaths) {
  TestCandidates = std::move(fullPaths);
}

}  // namespace unrar

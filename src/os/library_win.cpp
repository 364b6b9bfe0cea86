#include "os/library.h"

#include <string>
#include <utility>

#include "os/windows_win.h"
#include "util/gbk.h"

namespace os {

namespace {

bool HasPathSeparator(const std::wstring& name) {
  return name.find_first_of(L"\\/:") != std::wstring::npos;
}

// Loads with the system's "cannot find DLL" and bad-image message boxes switched off for this
// thread: a library that does not load is the caller's business, not the user's.
HMODULE LoadQuietly(const std::wstring& name, DWORD flags) {
  DWORD previous = 0;
  const bool changed =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr, flags);
  if (changed) SetThreadErrorMode(previous, nullptr);
  return module;
}

}  // namespace

LoadedLibrary LoadedLibrary::LoadFromPath(const std::string& path) {
  const std::wstring wide = util::GbkToWide(path);
  // A name without a folder would make the loader search for it; only a path is taken.
  if (!HasPathSeparator(wide)) return LoadedLibrary();
  // The library's own dependencies are looked for beside it and in System32 only, never in the
  // working directory or PATH. That search takes a full path.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return LoadedLibrary();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return LoadedLibrary();
  full.resize(length);
  return LoadedLibrary(
      LoadQuietly(full, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

LoadedLibrary LoadedLibrary::LoadFromSystem(const std::string& fileName) {
  const std::wstring wide = util::GbkToWide(fileName);
  if (wide.empty() || wide == L"." || wide == L".." || HasPathSeparator(wide)) {
    return LoadedLibrary();
  }
  // System32 only: the working directory, the executable's folder and PATH are not searched.
  return LoadedLibrary(LoadQuietly(wide, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* LoadedLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void LoadedLibrary::Reset() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace os

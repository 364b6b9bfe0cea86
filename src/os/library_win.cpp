#include "os/library.h"

#include <string>
#include <utility>

#include "os/long_path_win.h"
#include "os/windows_win.h"
#include "util/gbk_wide_win.h"

namespace os {

namespace {

bool HasPathSeparator(const std::wstring& name) {
  return name.find_first_of(L"\\/:") != std::wstring::npos;
}

// Loads with the system's "cannot find DLL" and bad-image message boxes switched off for this
// thread: a library that does not load is the caller's business, not the user's.
HMODULE LoadQuietly(const std::wstring& name, DWORD flags, DWORD* error = nullptr) {
  DWORD previous = 0;
  const bool changed =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr, flags);
  if (error) *error = module ? ERROR_SUCCESS : GetLastError();
  if (changed) SetThreadErrorMode(previous, nullptr);
  return module;
}

// Loads `fullPath` with the restricted search flags; a Windows 7 without the update that brought
// them refuses the flags as invalid, and then the older full-path load stands in (which looks for
// the library's own dependencies beside it first).
HMODULE LoadRestricted(const std::wstring& fullPath, DWORD flags) {
  DWORD error = ERROR_SUCCESS;
  if (HMODULE module = LoadQuietly(fullPath, flags, &error)) return module;
  if (error != ERROR_INVALID_PARAMETER) return nullptr;
  return LoadQuietly(fullPath, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

LoadedLibrary LoadedLibrary::LoadFromPath(const std::string& path) {
  return LoadFromNativePath(std::filesystem::path(util::GbkToWide(path)));
}

LoadedLibrary LoadedLibrary::LoadFromNativePath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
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
  return LoadedLibrary(LoadRestricted(
      LongPathForm(full), LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

LoadedLibrary LoadedLibrary::LoadFromSystem(const std::string& fileName) {
  const std::wstring wide = util::GbkToWide(fileName);
  if (wide.empty() || wide == L"." || wide == L".." || HasPathSeparator(wide)) {
    return LoadedLibrary();
  }
  // System32 only, named outright: the working directory, the executable's folder and PATH are
  // not searched.
  const UINT needed = GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) return LoadedLibrary();
  std::wstring system(needed, L'\0');
  const UINT length = GetSystemDirectoryW(system.data(), needed);
  if (length == 0 || length >= needed) return LoadedLibrary();
  system.resize(length);
  return LoadedLibrary(
      LoadRestricted(LongPathForm(system + L"\\" + wide), LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* LoadedLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void LoadedLibrary::Reset() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace os

#include "os/path_forms.h"

#include <filesystem>
#include <string>

#include "os/short_path_win.h"
#include "os/windows_win.h"
#include "util/gbk.h"

namespace os {

namespace {

// The text in a code page; `lossless` tells whether every character had its place there.
std::string ToCodePage(const std::wstring& wide, UINT codePage, bool& lossless) {
  lossless = true;
  if (wide.empty()) return std::string();
  // UTF-8 and GB18030 hold every character, and Windows refuses the default-character
  // arguments for them.
  const bool unicode = codePage == CP_UTF8 || codePage == 54936;
  const DWORD flags = unicode ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultArg = unicode ? nullptr : &usedDefault;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, usedDefaultArg);
  if (length <= 0) {
    lossless = false;
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), size, narrow.data(), length, nullptr,
                      usedDefaultArg);
  lossless = !usedDefault;
  return narrow;
}

// The text as the library will read it back: an archive name in the file APIs' code page; a
// destination first in the OEM code page, which the library then turns into the ANSI one, so
// it must fit both.
std::string ForLibrary(const std::wstring& wide, bool forDestPath, bool& lossless) {
  const UINT fileApis = AreFileApisANSI() ? GetACP() : GetOEMCP();
  if (!forDestPath) return ToCodePage(wide, fileApis, lossless);
  std::string oem = ToCodePage(wide, GetOEMCP(), lossless);
  if (lossless) ToCodePage(wide, GetACP(), lossless);
  return oem;
}

// The full form of `path`, at any length; empty when the system gives none.
std::wstring FullPath(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

// The working directory, at any length; empty when the system gives none.
std::wstring WorkingDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring current(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, current.data());
  if (length == 0 || length >= needed) return std::wstring();
  current.resize(length);
  return current;
}

// The path relative to the working directory, when it lies there or below it: the library
// resolves a relative path against that same directory, and the part below may be plain
// letters where the folders above are not. Empty otherwise.
std::wstring BelowWorkingDirectory(const std::wstring& path) {
  std::wstring full = FullPath(path);
  std::wstring current = WorkingDirectory();
  if (full.empty() || current.empty()) return std::wstring();
  if (current.back() != L'\\') current += L'\\';
  if (full.size() < current.size() ||
      CompareStringOrdinal(full.data(), static_cast<int>(current.size()), current.data(),
                           static_cast<int>(current.size()), TRUE) != CSTR_EQUAL) {
    return std::wstring();
  }
  return L".\\" + full.substr(current.size());
}

}  // namespace

// The library reads the archive's name in the ANSI code page and the destination folder in
// the OEM code page of the system it runs on, neither of which need be GBK. A path with a
// character that the code page lacks is handed over in its short form instead, which names the
// same file with ASCII names, or relative to the working directory; failing both, the closest
// text the code page holds is given.
std::string LibraryNarrowPath(const std::filesystem::path& path, bool forDestPath, bool& direct) {
  const std::wstring wide = forDestPath ? (path / L"").wstring() : path.wstring();
  std::string narrow = ForLibrary(wide, forDestPath, direct);
  if (direct) return narrow;
  // Short names may be switched off on the volume; then a path below the working directory
  // (the game's folder, where the updater usually lives) is given relative to it.
  bool lossless = false;
  for (const std::wstring& other : {os::ShortPathName(wide), BelowWorkingDirectory(wide)}) {
    if (other.empty()) continue;
    std::string otherNarrow = ForLibrary(other, forDestPath, lossless);
    if (lossless) return otherNarrow;
  }
  return narrow;
}

}  // namespace os

#include "os/files.h"
#include "os/files_platform.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "os/long_path_win.h"
#include "os/own_names.h"
#include "os/short_path_win.h"
#include "os/system_message_win.h"
#include "os/windows_win.h"
#include "util/gbk_wide_win.h"
#include "util/system_message.h"

namespace os {

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  const std::string trimmed = util::TrimSystemMessage(util::WideToGbk(message));
  if (trimmed.empty()) return "system error " + std::to_string(error);
  return trimmed;
}

namespace {

// A path of the program as the system's calls take it, long ones in the long form.
std::wstring Wide(const std::string& path) { return LongPathForm(util::GbkToWide(path)); }
std::wstring Wide(const std::filesystem::path& path) { return LongPathForm(path.native()); }

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
  throw FileError(what + " \"" + path + "\": " + SystemMessage(error));
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

HANDLE AsHandle(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool SameFile(const std::string& a, const std::string& b) {
  // The volume and the file's index on it name one file, whatever path led there.
  auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return identity(a, first) && identity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// Here each check looks the name up in its own way: the look-up holds the name alone.
NameLookup LookUpName(const std::string& path) {
  NameLookup name;
  name.path = path;
  return name;
}

bool SameFile(const NameLookup& a, const std::string& b) { return SameFile(a.path, b); }

void CheckCanReplace(const NameLookup& name) { CheckCanReplace(name.path); }

std::string ReadSharedFile(const std::string& path, std::size_t maxBytes) {
  return ReadSharedFile(PlatformPath(path), maxBytes, path);
}

std::string ReadSharedFile(const std::filesystem::path& path, std::size_t maxBytes,
                           const std::string& shownAs) {
  // Others may read the file while we do, but nobody may write it.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Cannot open file", shownAs, GetLastError());
  // A pipe, a console or another device is no file to read, and a read of one may wait for
  // ever: only a file on a disk is read.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    Fail("Not a regular file", shownAs, ERROR_INVALID_FUNCTION);
  }
  std::string bytes;
  // Room for the whole file at once: a long list would otherwise be copied as it grows.
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes)));
  char buffer[65536];
  while (true) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      Fail("Cannot read file", shownAs, error);
    }
    if (got == 0) break;
    if (got > maxBytes - bytes.size()) {
      CloseHandle(file);
      Fail("Cannot read file", shownAs, ERROR_FILE_TOO_LARGE);
    }
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

void CheckCanReplace(const std::string& path) {
  if (path.empty() || EndsInSeparator(path)) Fail("Invalid file name", path, ERROR_INVALID_NAME);
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail("Cannot replace", path, ERROR_ACCESS_DENIED);
    if (attributes & FILE_ATTRIBUTE_READONLY) Fail("Cannot replace", path, ERROR_ACCESS_DENIED);
    // A file that another program holds open is no reason to refuse: the new content is
    // received beside it, and the old one is set aside when it cannot be replaced in place.
    return;
  }
  const DWORD error = GetLastError();
  // Only a missing file in an existing folder can be created; a missing folder, an invalid
  // name or any other failure cannot.
  if (error != ERROR_FILE_NOT_FOUND) Fail("Cannot create file", path, error);
  const std::string folder = ExtractFilePath(path);
  if (!folder.empty() && !DirectoryExists(folder)) {
    Fail("Cannot create file", path, ERROR_PATH_NOT_FOUND);
  }
}

OutputFile::OutputFile(const std::string& path) {
  // The handle is not inheritable, so a program we start never holds the file; others may
  // read it while it is written.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Cannot create file", path, GetLastError());
  handle_ = file;
}

OutputFile OutputFile::CreateNew(const std::filesystem::path& path, const std::string& shownAs) {
  const std::wstring name = Wide(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder of that name answers "access denied": taken all the same.
    if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) return OutputFile();
    Fail("Cannot create file", shownAs.empty() ? util::WideToGbk(path.native()) : shownAs, error);
  }
  OutputFile created;
  created.handle_ = file;
  return created;
}

OutputFile OutputFile::OpenForAppend(const std::filesystem::path& path) {
  OwnOpening opening = OpenOwnNameClearing(path, OwnKind::File, OwnAccess::Append);
  if (opening.found != OwnFound::Right) {
    throw FileError("Cannot open file \"" + util::WideToGbk(path.native()) +
                    "\": " + WhyNotOpened(opening));
  }
  OutputFile opened;
  opened.handle_ = reinterpret_cast<HANDLE>(opening.handle.Release());
  return opened;
}

std::uint64_t OutputFile::Size() const {
  LARGE_INTEGER size{};
  if (!handle_ || !GetFileSizeEx(AsHandle(handle_), &size)) {
    throw FileError("Cannot read the size of a file: " + SystemMessage(GetLastError()));
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

void OutputFile::Truncate() { Truncate(0); }

void OutputFile::Truncate(std::uint64_t length) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(length);
  if (!handle_ || !SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(AsHandle(handle_))) {
    throw FileError("Cannot cut a file short: " + SystemMessage(GetLastError()));
  }
}

void OutputFile::Release(void* handle) noexcept { CloseHandle(AsHandle(handle)); }

void OutputFile::Write(const void* data, std::size_t size) {
  if (!handle_) throw FileError("Cannot write to a file that is not open");
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes, chunk, &written, nullptr) || written == 0) {
      throw FileError("Cannot write file: " + SystemMessage(GetLastError()));
    }
    bytes += written;
    size -= written;
  }
}

void OutputFile::Close() {
  if (!handle_) return;
  if (!CloseHandle(AsHandle(std::exchange(handle_, nullptr)))) {
    throw FileError("Cannot write file: " + SystemMessage(GetLastError()));
  }
}

void OutputFile::CloseDurably() {
  if (!handle_) return;
  if (!FlushFileBuffers(AsHandle(handle_))) {
    const DWORD error = GetLastError();
    CloseHandle(AsHandle(std::exchange(handle_, nullptr)));
    throw FileError("Cannot write file: " + SystemMessage(error));
  }
  Close();
}

void OutputFile::StartWriteOut() {}

namespace {

constexpr DWORD kPermissionAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void SetError(std::error_code& error, DWORD code) {
  error.assign(static_cast<int>(code), std::system_category());
}

}  // namespace

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::function<std::filesystem::path()>& asideName, std::error_code& error) {
  const std::wstring source = Wide(from);
  const std::wstring target = Wide(to);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD refused = GetLastError();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folder || (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION)) {
    SetError(error, refused);
    return false;
  }
  // A running program or a loaded library cannot be replaced, but it can be renamed: its old
  // file goes aside and the new one takes its name.
  const std::wstring aside = Wide(asideName());
  if (!MoveFileExW(target.c_str(), aside.c_str(), 0)) {
    SetError(error, refused);
    return false;
  }
  if (MoveFileExW(source.c_str(), target.c_str(), 0)) return true;
  SetError(error, GetLastError());
  MoveFileExW(aside.c_str(), target.c_str(), 0);
  return false;
}

bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0) != 0;
}

bool LinkAnotherName(const std::filesystem::path& existing, const std::filesystem::path& name) {
  return CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr) != 0;
}

void CopyPermissions(const std::filesystem::path& model, const std::filesystem::path& file) {
  const std::wstring fileName = Wide(file);
  const DWORD modelAttributes = GetFileAttributesW(Wide(model).c_str());
  const DWORD fileAttributes = GetFileAttributesW(fileName.c_str());
  if (modelAttributes == INVALID_FILE_ATTRIBUTES || fileAttributes == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  DWORD attributes =
      (fileAttributes & ~kPermissionAttributes) | (modelAttributes & kPermissionAttributes);
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  SetFileAttributesW(fileName.c_str(), attributes);
}

bool RemoveFile(const std::filesystem::path& path) {
  const std::wstring name = Wide(path);
  if (DeleteFileW(name.c_str())) return true;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) {
    return false;
  }
  SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (DeleteFileW(name.c_str())) return true;
  SetFileAttributesW(name.c_str(), attributes);
  return false;
}

// Through the system's own listing: the C library's, under std::filesystem, takes no folder
// beyond MAX_PATH, in any form.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) {
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(L".") : folder;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(Wide(base / L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool link = reparse && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back({folder.empty() ? std::filesystem::path(name) : folder / name,
                       directory && !reparse, link});
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES;
}

std::filesystem::path PlatformPath(const std::string& path) {
  return std::filesystem::path(Wide(path));
}

std::filesystem::path ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::filesystem::path();
    if (length < path.size()) {
      path.resize(length);
      // In the long form when long, so that the names made below it stay in that form.
      return std::filesystem::path(LongPathForm(path)).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

namespace {
bool shortNamesUnavailable = false;
}  // namespace

void SetShortNamesUnavailableForTesting(bool unavailable) { shortNamesUnavailable = unavailable; }

std::wstring ShortPathName(const std::wstring& path) {
  if (shortNamesUnavailable) return path;
  const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return std::wstring();
  std::wstring shortPath(needed, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), needed);
  if (length == 0 || length >= needed) return std::wstring();
  shortPath.resize(length);
  return shortPath;
}

// A path of the system as the program holds it. A name with a letter that GBK lacks (a German
// or Korean folder, say) would come back as "?"; its short (8.3) form, where the file system
// keeps one, names the same file in plain letters. Nothing depends on it: the file calls that
// matter take the native path (ExecutableFolder).
static std::string PathInGbk(const std::wstring& path) {
  std::string gbk = util::WideToGbk(path);
  if (util::GbkToWide(gbk) == path) return gbk;
  const std::wstring shortPath = ShortPathName(path);
  if (shortPath.empty()) return gbk;
  std::string shortGbk = util::WideToGbk(shortPath);
  return util::GbkToWide(shortGbk) == shortPath ? shortGbk : gbk;
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      return PathInGbk(path);
    }
    path.resize(path.size() * 2);  // cut: try again with more room
  }
}

const char kFolderSeparators[] = "\\:/";

std::string NativePath(const std::string& path) { return path; }

}  // namespace os

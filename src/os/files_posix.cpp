#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "os/descriptor_posix.h"
#include "os/files.h"
#include "os/files_platform.h"
#include "os/own_names.h"
#include "util/gbk.h"

namespace os {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw FileError(what + " \"" + path + "\": " + std::strerror(error));
}

bool Stat(const std::string& path, struct stat& info) {
  return stat(NativePath(path).c_str(), &info) == 0;
}

// The folder a native path lies in, as a path that can be tested.
std::string NativeFolderOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

// Whether a folder exists and new entries can be made in it. One call: the trailing slash makes
// the system take the name as a folder (ENOTDIR when it is none), and the access check finds a
// missing one (ENOENT) as well.
void CheckFolderWritable(const std::string& path, std::string folder) {
  if (folder.back() != '/') folder += '/';
  if (access(folder.c_str(), W_OK | X_OK) != 0) Fail("Cannot create file", path, errno);
}

FILE* AsFile(void* handle) { return static_cast<FILE*>(handle); }

// Callers hand over whole blocks (a received block, a whole file). A stream buffer would only
// copy them, and once its fill is out of step with the blocks it splits every one of them into
// two writes.
void WriteThrough(FILE* file) { std::setvbuf(file, nullptr, _IONBF, 0); }

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info {};
  return Stat(path, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return Stat(path, info) && S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& path) { return unlink(NativePath(path).c_str()) == 0; }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return Stat(a, first) && Stat(b, second) && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

NameLookup LookUpName(const std::string& path) {
  NameLookup name;
  name.path = path;
  name.native = NativePath(path);
  name.taken = true;
  struct stat info {};
  if (lstat(name.native.c_str(), &info) != 0) {
    name.error = name.followedError = errno;
    return name;
  }
  if (S_ISLNK(info.st_mode)) {
    name.link = true;
    if (stat(name.native.c_str(), &info) != 0) {
      name.followedError = errno;
      return name;
    }
  }
  name.folder = S_ISDIR(info.st_mode);
  name.regular = S_ISREG(info.st_mode);
  name.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  name.volume = static_cast<std::uint64_t>(info.st_dev);
  name.id = static_cast<std::uint64_t>(info.st_ino);
  return name;
}

bool SameFile(const NameLookup& a, const std::string& b) {
  if (!a.taken) return SameFile(a.path, b);
  struct stat other {};
  return a.followedError == 0 && Stat(b, other) &&
         static_cast<std::uint64_t>(other.st_dev) == a.volume &&
         static_cast<std::uint64_t>(other.st_ino) == a.id;
}

std::string ReadSharedFile(const std::string& path, std::size_t maxBytes) {
  return ReadSharedFile(PlatformPath(path), maxBytes, path);
}

std::string ReadSharedFile(const std::filesystem::path& path, std::size_t maxBytes,
                           const std::string& shownAs) {
  // A FIFO would hold open() until a writer came, and a device or folder is no file to read:
  // the open does not wait, and anything but a regular file is refused before a read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail("Cannot open file", shownAs, errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    Fail("Not a regular file", shownAs, error);
  }
  std::string bytes;
  const int error = ReadDescriptor(fd, maxBytes, bytes);
  close(fd);
  if (error != 0) Fail("Cannot read file", shownAs, error);
  return bytes;
}

int ReadDescriptor(int fd, std::size_t maxBytes, std::string& bytes) {
  struct stat info {};
  // Room for the whole file at once: a long list would otherwise be copied as it grows.
  if (fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), maxBytes));
  }
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) return EFBIG;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

void CheckCanReplace(const std::string& path) {
  const std::string native = NativePath(path);
  if (native.empty() || native.back() == '/') Fail("Invalid file name", path, EINVAL);

  struct stat info {};
  if (stat(native.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Fail("Cannot replace", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    // access() lets the superuser write anything, so a file without any write permission is
    // taken as read-only as well, like a file with the read-only attribute on Windows.
    if (access(native.c_str(), W_OK) != 0) Fail("Cannot replace", path, errno);
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Fail("Cannot replace", path, EACCES);
  } else if (errno != ENOENT) {
    Fail("Cannot create file", path, errno);
  }
  CheckFolderWritable(path, NativeFolderOf(native));
}

void CheckCanReplace(const NameLookup& name) {
  if (!name.taken) return CheckCanReplace(name.path);
  const std::string& path = name.path;
  if (name.native.empty() || name.native.back() == '/') Fail("Invalid file name", path, EINVAL);
  if (name.followedError == 0) {
    if (!name.regular) Fail("Cannot replace", path, name.folder ? EISDIR : EINVAL);
    // As above: the superuser passes access(), a file without any write permission does not.
    if (access(name.native.c_str(), W_OK) != 0) Fail("Cannot replace", path, errno);
    if ((name.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) Fail("Cannot replace", path, EACCES);
  } else if (name.followedError != ENOENT) {
    Fail("Cannot create file", path, name.followedError);
  }
}

OutputFile::OutputFile(const std::string& path) {
  // "e" opens with O_CLOEXEC, so a program we start never holds the file.
  handle_ = std::fopen(NativePath(path).c_str(), "wbe");
  if (!handle_) Fail("Cannot create file", path, errno);
  WriteThrough(AsFile(handle_));
}

OutputFile OutputFile::CreateNew(const std::filesystem::path& path, const std::string& shownAs) {
  // "x" is O_CREAT | O_EXCL, which never follows a link at the name (the open fails as for any
  // name taken); "e" is O_CLOEXEC. Opened by fopen itself, the stream costs no system call more.
  OutputFile file;
  file.handle_ = std::fopen(path.c_str(), "wbxe");
  if (!file.handle_) {
    if (errno == EEXIST) return OutputFile();
    Fail("Cannot create file", shownAs.empty() ? path.string() : shownAs, errno);
  }
  WriteThrough(AsFile(file.handle_));
  return file;
}

OutputFile OutputFile::OpenForAppend(const std::filesystem::path& path) {
  OwnOpening opening = OpenOwnNameClearing(path, OwnKind::File, OwnAccess::Append);
  if (opening.found != OwnFound::Right) {
    throw FileError("Cannot open file \"" + path.string() + "\": " + WhyNotOpened(opening));
  }
  const int fd = static_cast<int>(opening.handle.Release());
  OutputFile file;
  file.handle_ = fdopen(fd, "ab");
  if (!file.handle_) {
    const int error = errno;
    close(fd);
    Fail("Cannot open file", path.string(), error);
  }
  WriteThrough(AsFile(file.handle_));
  return file;
}

std::uint64_t OutputFile::Size() const {
  struct stat info {};
  if (!handle_ || fstat(fileno(AsFile(handle_)), &info) != 0) {
    throw FileError(std::string("Cannot read the size of a file: ") + std::strerror(errno));
  }
  return static_cast<std::uint64_t>(info.st_size);
}

void OutputFile::Truncate() { Truncate(0); }

void OutputFile::Truncate(std::uint64_t length) {
  if (!handle_ || ftruncate(fileno(AsFile(handle_)), static_cast<off_t>(length)) != 0) {
    throw FileError(std::string("Cannot cut a file short: ") + std::strerror(errno));
  }
}

void OutputFile::Release(void* handle) noexcept { std::fclose(AsFile(handle)); }

void OutputFile::Write(const void* data, std::size_t size) {
  if (!handle_) throw FileError("Cannot write to a file that is not open");
  if (size != 0 && std::fwrite(data, 1, size, AsFile(handle_)) != size) {
    throw FileError(std::string("Cannot write file: ") + std::strerror(errno));
  }
}

void OutputFile::Close() {
  if (!handle_) return;
  // The handle is gone whatever fclose says; a failure here is a lost write-back.
  if (std::fclose(AsFile(std::exchange(handle_, nullptr))) != 0) {
    throw FileError(std::string("Cannot write file: ") + std::strerror(errno));
  }
}

void OutputFile::CloseDurably() {
  if (!handle_) return;
  FILE* file = AsFile(handle_);
  // The content and its size: the file's times need not wait for the disk.
  if (std::fflush(file) != 0 || fdatasync(fileno(file)) != 0) {
    const int error = errno;
    std::fclose(AsFile(std::exchange(handle_, nullptr)));
    throw FileError(std::string("Cannot write file: ") + std::strerror(error));
  }
  Close();
}

void OutputFile::StartWriteOut() {
  if (!handle_) return;
  FILE* file = AsFile(handle_);
  if (std::fflush(file) != 0) {
    throw FileError(std::string("Cannot write file: ") + std::strerror(errno));
  }
  // Only a hint: where it fails, CloseDurably still waits for every byte.
  sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::function<std::filesystem::path()>& /*aside*/, std::error_code& error) {
  // A rename never writes into the old file, so a program that has it mapped keeps its pages.
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error.assign(errno, std::generic_category());
  return false;
}

bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system that cannot move without replacing: a second name, which is never made over
  // another, and then the first goes.
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return false;
  unlink(from.c_str());
  return true;
}

bool LinkAnotherName(const std::filesystem::path& existing, const std::filesystem::path& name) {
  return linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0) == 0;
}

void CopyPermissions(const std::filesystem::path& model, const std::filesystem::path& file) {
  struct stat info {};
  if (stat(model.c_str(), &info) == 0) chmod(file.c_str(), info.st_mode & 07777);
}

bool RemoveFile(const std::filesystem::path& path) { return unlink(path.c_str()) == 0; }

bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder.empty() ? "." : folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    // The kind comes with the folder's listing on most file systems: asked this way, an entry
    // costs a look-up of its own only where the listing does not tell.
    std::error_code ignored;
    const bool link = it->is_symlink(ignored);
    entries.push_back({it->path(), !link && it->is_directory(ignored), link});
  }
  return !error;
}

std::filesystem::path PlatformPath(const std::string& path) {
  return std::filesystem::path(NativePath(path));
}

void SetShortNamesUnavailableForTesting(bool) {}

std::filesystem::path ExecutableFolder() {
  std::string target(256, '\0');
  while (true) {
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return std::filesystem::path();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return std::filesystem::path(target).parent_path();
    }
    target.resize(target.size() * 2);
  }
}

std::string ExecutablePath() {
  std::string target(256, '\0');
  while (true) {
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return util::Utf8ToGbk(target);
    }
    target.resize(target.size() * 2);  // possibly cut: try again with more room
  }
}

const char kFolderSeparators[] = "/\\";

std::string NativePath(const std::string& path) {
  // Convert first: once in UTF-8, every 0x5C byte is a real backslash.
  std::string native = util::GbkToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

}  // namespace os

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "os/descriptor_posix.h"
#include "os/files.h"
#include "os/own_names.h"
#include "os/own_names_platform.h"

namespace os {

OwnHandle::~OwnHandle() {
  if (handle_ != kNone) close(static_cast<int>(handle_));
}

namespace {

bool RightKind(const struct stat& info, OwnKind kind) {
  if (kind == OwnKind::Folder) return S_ISDIR(info.st_mode);
  if (kind == OwnKind::ReadOnlyFile) return S_ISREG(info.st_mode);
  // A second name would make whatever is written here land in a file elsewhere too.
  return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

}  // namespace

OwnOpening OpenOwnName(const std::filesystem::path& path, OwnKind kind, OwnAccess access) {
  OwnOpening opening;
  // O_NOFOLLOW: a link at the name fails the open (ELOOP) instead of leading anywhere.
  // O_NONBLOCK: a FIFO neither holds a reader until a writer comes nor a writer until a reader
  // does (ENXIO). A file is never made through a dangling link, nor emptied before its kind is
  // known: O_TRUNC would empty whatever a second name shares.
  int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  switch (access) {
    case OwnAccess::Read:
    case OwnAccess::Hold:
    case OwnAccess::Look:
      flags |= O_RDONLY;
      break;
    case OwnAccess::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case OwnAccess::Write:
      flags |= O_WRONLY | O_CREAT;
      break;
  }
  if (kind == OwnKind::Folder && access != OwnAccess::Look) {
    opening.reason = "a folder is only looked at";
    return opening;
  }
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      opening.found = OwnFound::Missing;
    } else if (error == ELOOP || error == EISDIR || error == ENXIO || error == EOPNOTSUPP) {
      opening.found = OwnFound::Wrong;
    } else {
      opening.reason = std::strerror(error);
      opening.denied = error == EACCES || error == EPERM;
    }
    return opening;
  }
  OwnHandle handle(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    opening.reason = std::strerror(errno);
    return opening;
  }
  if (!RightKind(info, kind)) {
    opening.found = OwnFound::Wrong;
    return opening;
  }
  if (access == OwnAccess::Write && info.st_size != 0 && ftruncate(fd, 0) != 0) {
    opening.reason = std::strerror(errno);
    return opening;
  }
  // What was asked not to wait is a regular file or a folder now, where waiting never happens.
  opening.found = OwnFound::Right;
  opening.handle = std::move(handle);
  return opening;
}

bool RewriteOwnFile(const OwnHandle& handle, std::string_view bytes) {
  const int fd = static_cast<int>(handle.get());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  return static_cast<std::uint64_t>(info.st_size) == bytes.size() ||
         ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
}

std::string ReadOwnFile(const std::filesystem::path& path, OwnKind kind, std::size_t maxBytes,
                        const std::string& shownAs) {
  const OwnOpening opening = OpenOwnName(path, kind, OwnAccess::Read);
  const auto fail = [&](const std::string& what, int error) {
    throw FileError(what + " \"" + shownAs + "\": " + std::strerror(error));
  };
  if (opening.found == OwnFound::Missing) fail("Cannot open file", ENOENT);
  if (opening.found == OwnFound::Wrong) fail("Not a regular file", EINVAL);
  if (opening.found != OwnFound::Right) {
    throw FileError("Cannot open file \"" + shownAs + "\": " + opening.reason);
  }
  std::string bytes;
  const int error = ReadDescriptor(static_cast<int>(opening.handle.get()), maxBytes, bytes);
  if (error != 0) fail("Cannot read file", error);
  return bytes;
}

OwnNameClass ClassifyOwnName(const std::filesystem::path& path, OwnKind kind) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? OwnNameClass::Missing : OwnNameClass::Unknown;
  }
  if (RightKind(info, kind)) return OwnNameClass::Right;
  const bool loneFile = S_ISREG(info.st_mode) && info.st_nlink == 1;
  if (S_ISDIR(info.st_mode) || loneFile) return OwnNameClass::Keepable;
  return OwnNameClass::Removable;
}

bool RemoveOwnName(const std::filesystem::path& path) {
  // unlink takes a link itself, never what it leads to; rmdir only an empty folder.
  return unlink(path.c_str()) == 0 || rmdir(path.c_str()) == 0;
}

}  // namespace os

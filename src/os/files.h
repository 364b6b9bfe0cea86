// File and folder access for the rest of the program. Every path is a GBK (code page 936)
// string as the program holds it; the platform file converts it at the edge: to UTF-8 on
// POSIX (where a backslash is also a path separator), to UTF-16 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/path_forms.h"

namespace os {

// A failure of a file operation; what() names the path and the system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool FileExists(const std::string& path);       // an existing file that is not a folder
bool DirectoryExists(const std::string& path);  // an existing folder
bool DeleteFile(const std::string& path);       // true when the file was removed
// Whether both paths name one existing file, however each spells it: case, separators, "."
// and ".." parts and links count as the file system counts them.
bool SameFile(const std::string& a, const std::string& b);

// What one look-up found at a name. The checks a line makes before its transfer (is it the list?
// may it be replaced? what does its replacement write to?) take it instead of each looking the
// name up again. It tells what was there when it was taken, so it is taken right before them.
// On Windows it holds the name alone, and each check looks the name up in its own way.
struct NameLookup {
  std::string path;    // GBK, as the program holds it
  std::string native;  // the path as the system's calls take it
  bool taken = false;  // whether the fields below tell what was found
  int error = 0;       // 0 when something has the name; else the system's reason (ENOENT: nothing)
  bool link = false;   // a symbolic link has the name; the fields below are of what it leads to
  int followedError = 0;  // 0 when that was found; else the system's reason
  bool folder = false;
  bool regular = false;
  std::uint32_t mode = 0;  // the permission bits
  std::uint64_t volume = 0;
  std::uint64_t id = 0;
};
NameLookup LookUpName(const std::string& path);
// SameFile for a name already looked up.
bool SameFile(const NameLookup& a, const std::string& b);

// Reads the whole file. While it is open, other programs may read it but not write it
// (on POSIX, where no such sharing mode exists, it is simply read). Throws FileError, also as
// soon as the file turns out to hold more than `maxBytes`, and without waiting for anything
// that is not a regular file (a FIFO, a socket, a device, a folder).
std::string ReadSharedFile(const std::string& path,
                           std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
// The same for a path in the platform's own form (one the operator gave the kit, say); a
// failure names `shownAs`.
std::string ReadSharedFile(const std::filesystem::path& path, std::size_t maxBytes,
                           const std::string& shownAs);

// Creates the file or replaces its whole content with `bytes`. The bytes are written to a file
// of their own first and moved over the old one only when complete, so a failed write leaves
// the earlier content as it was. Throws FileError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Throws FileError when a file at `path` could not be created, or an existing one could not be
// replaced (missing folder, invalid name, read-only file, a folder of that name). A file that
// another program holds open passes: whether it can be set aside shows only when it is replaced.
// Nothing at `path` is created, truncated or changed.
void CheckCanReplace(const std::string& path);
// The same for a name already looked up, but for the folder: whether it takes a new file shows
// when the receive file is made beside the target (FileReplacement, KeptPartReplacement), which
// fails for the same reasons, before any request as well.
void CheckCanReplace(const NameLookup& name);

// A file opened for writing from its first byte; the destructor closes it.
class OutputFile {
 public:
  OutputFile() = default;
  explicit OutputFile(const std::string& path);  // creates or truncates; throws FileError
  // Creates a file that must not exist yet; a link of that name is not followed. An empty
  // owner when the name is taken; throws FileError for any other failure.
  // Its failure names `shownAs` (GBK) when given.
  static OutputFile CreateNew(const std::filesystem::path& path, const std::string& shownAs = {});
  // Opens a file of ours for writing at its end, making it when missing. Whatever else has the
  // name (a link, a second name of a file elsewhere, a FIFO, a folder) is never written through
  // nor waited on: it is cleared away first (own_names.h). Throws FileError.
  static OutputFile OpenForAppend(const std::filesystem::path& path);
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, std::size_t size);  // throws FileError
  void Close();                                    // throws FileError when the flush fails
  std::uint64_t Size() const;                      // the bytes in the file; throws FileError
  void Truncate();                                 // empties the file; throws FileError
  // Keeps the file's first `length` bytes (a longer file is cut there, appends follow them);
  // throws FileError.
  void Truncate(std::uint64_t length);
  // Writes everything out to the disk itself, then closes; throws FileError.
  void CloseDurably();
  // Sets what was written on its way to the disk without waiting for it, so that a later
  // CloseDurably mostly finds it stored; throws FileError when it cannot be handed to the
  // system. (Windows hands every write to the system at once, and has no such call.)
  void StartWriteOut();
  bool IsOpen() const;

 private:
  static void Release(void* handle) noexcept;  // closes without reporting
  void* handle_ = nullptr;                     // FILE* on POSIX, HANDLE on Windows
};

// The full path of the running executable, in GBK. Where GBK cannot hold a letter of it, the
// native form below is the one to open files with.
std::string ExecutablePath();

// The folder of the running executable as the system gives it: bytes on POSIX, UTF-16 on
// Windows, so that names GBK cannot hold survive. Empty when it cannot be found.
std::filesystem::path ExecutableFolder();

// Tests only: the system's short (8.3) names become unavailable, as on a Windows volume that
// keeps none (asked for one, the system then gives the long name back). Nothing on POSIX.
void SetShortNamesUnavailableForTesting(bool unavailable);

// The folder part of a path: everything up to and including its last path separator
// ("\" or ":" on Windows, "/" or "\" on POSIX); empty when there is none.
std::string ExtractFilePath(const std::string& path);

}  // namespace os

// The updater's own names in the game folder (the part of a transfer, an old content set aside,
// the record, the log, the list and its lock, the unpack folder and its journal) lie where anyone
// who may write that folder can put something else: a link to a file elsewhere, a second name of
// one, a FIFO that would hold an open for ever, a folder. Each is opened here without following a
// link and without waiting, and handed over only when it is of the kind expected. What is of
// another kind is cleared away, and the run goes on: it is never a reason to stop a start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace os {

// What an own name should be: a regular file with no other name, or a real folder. A file that
// is only ever read (the update list) may have other names: reading through one harms nothing.
enum class OwnKind { File, ReadOnlyFile, Folder };

// What an own file is opened for. Neither ever follows a link, waits for a writer or reader,
// or changes a byte of what turns out to be of another kind.
enum class OwnAccess {
  Read,    // an existing file, read while nobody else may write it (on Windows)
  Hold,    // an existing file, read-only and shared in every way (for a lock)
  Append,  // written at its end; made when missing
  Write,   // written from its first byte, emptied once found right; made when missing
  Look,    // an existing file or folder, only to learn its kind (and to hold it)
};

enum class OwnFound {
  Right,    // opened: of the kind expected
  Missing,  // nothing has the name (or its folder is missing)
  Wrong,    // something of another kind has it: a link, a second name, a FIFO, a device ...
  Failed,   // the name could not be opened or looked at (see `reason`)
};

// An open own name: a file descriptor on POSIX, a HANDLE on Windows; closed with its owner.
class OwnHandle {
 public:
  OwnHandle() = default;
  explicit OwnHandle(std::intptr_t handle) : handle_(handle) {}
  ~OwnHandle();
  OwnHandle(OwnHandle&& other) noexcept;
  OwnHandle& operator=(OwnHandle&& other) noexcept;
  OwnHandle(const OwnHandle&) = delete;
  OwnHandle& operator=(const OwnHandle&) = delete;

  bool IsOpen() const { return handle_ != kNone; }
  std::intptr_t get() const { return handle_; }
  // Hands the handle over to a new owner; this one is empty afterwards.
  std::intptr_t Release();

 private:
  static constexpr std::intptr_t kNone = -1;  // also INVALID_HANDLE_VALUE
  std::intptr_t handle_ = kNone;
};

struct OwnOpening {
  OwnFound found = OwnFound::Failed;
  OwnHandle handle;     // open when found is Right
  std::string reason;   // the system's reason when found is Failed
  bool denied = false;  // Failed because the system refused the access (a read-only file)
};

// Opens the own name `path` (native) for `access`, when it is what `kind` expects. Folders are
// opened only with OwnAccess::Look; a file is made only with Append and Write.
OwnOpening OpenOwnName(const std::filesystem::path& path, OwnKind kind, OwnAccess access);

// Whatever has the name `path` when it is not what `kind` expects goes, without following a
// link and never through one: a link, a FIFO, a socket, a device or a second name of a file
// elsewhere is removed (removing it loses nothing but the name); a folder or a lone file of
// the wrong kind, which may hold what someone wants, is renamed aside, beside it under a name
// ending in kMovedAsideEnding, and removed only when no such name is free. True when the name
// is free or of the right kind afterwards.
bool ClearWrongOwnName(const std::filesystem::path& path, OwnKind kind);

// OpenOwnName, clearing a wrong kind away (ClearWrongOwnName) and trying once more. A file of
// ours that refuses to be written (read-only) is renamed aside as well, for Append and Write.
OwnOpening OpenOwnNameClearing(const std::filesystem::path& path, OwnKind kind, OwnAccess access);

// Why an own name did not open, in words for the log: the system's reason, or what stood in the
// way. A name that Append or Write found missing lies in a folder that is missing.
std::string WhyNotOpened(const OwnOpening& opening);

// The whole of the own file at `path` (native) of `kind`, read while nobody else may write it
// (on Windows). Throws FileError, naming `shownAs` (GBK): when it is missing, of another kind
// (without waiting for a FIFO), larger than `maxBytes`, or unreadable.
std::string ReadOwnFile(const std::filesystem::path& path, OwnKind kind, std::size_t maxBytes,
                        const std::string& shownAs);

// Makes `bytes` the whole content of the own file open in `handle` (opened for Write): written
// over from its first byte, then cut to their length. False when the system refused.
bool RewriteOwnFile(const OwnHandle& handle, std::string_view bytes);

// What has the name, without opening it: Right, Missing, Wrong or Failed as above.
OwnFound LookAtOwnName(const std::filesystem::path& path, OwnKind kind);

}  // namespace os

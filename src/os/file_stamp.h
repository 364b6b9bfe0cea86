// What the file system tells of a file without reading it: enough to see that it changed since
// it was last looked at, the way version control tools keep their index of a work tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace os {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the last write, in the file system clock's units
  std::int64_t changed = 0;   // the last change of content or attributes, where kept; else 0
  std::uint64_t volume = 0;   // the file system and the file's number on it, where kept
  std::uint64_t id = 0;

  bool operator==(const FileStamp& other) const {
    return size == other.size && modified == other.modified && changed == other.changed &&
           volume == other.volume && id == other.id;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the regular file at a GBK path (a link is followed); nothing for anything else.
std::optional<FileStamp> StampOf(const std::string& path);
// The same for a path as the system names it.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// The stamps of many files, for a pass over them that nothing else changes meanwhile (the files
// an archive just put in place, or the same files at a later start). Each answer is the one
// StampOf would give. On Windows, asking for one file's stamp opens it, and under Wine each
// open, query and close is a round trip to the Wine server; a folder's listing carries the same
// for every file in it, so each folder is read once, when the first of its files is asked for,
// and later answers come from that reading. A link, or a name the reading cannot tell (two
// spellings that differ only in case), is asked of the file itself. On POSIX a look-up of one
// file is already one call, and every answer is StampOf's.
class FolderStamps {
 public:
  std::optional<FileStamp> Of(const std::filesystem::path& path);

 private:
  struct Found {
    std::optional<FileStamp> stamp;  // nothing for a folder
    bool askFile = false;            // a link, or a spelling met twice
  };
  struct Folder {
    bool read = false;  // false: the folder could not be read, each file is asked
    std::unordered_map<std::filesystem::path::string_type, Found> names;  // by folded name
  };
  static Folder Read(const std::filesystem::path& folder);
  std::unordered_map<std::filesystem::path::string_type, Folder> folders_;
};

// The file system clock now, in the units of FileStamp::modified: nanoseconds since 1970 on
// POSIX, 100 ns units since 1601 on Windows.
std::int64_t FileClockNow();
// One second in those units.
std::int64_t FileClockSecond();

// Whether a GBK path names a regular file itself, not a link, a folder or a device.
bool IsPlainFile(const std::string& path);

}  // namespace os

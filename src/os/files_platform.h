// What each platform's file code supplies to the shared part.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace os {

// The bytes that end a folder name in a path: slash and backslash on POSIX; backslash, colon
// and slash on Windows.
extern const char kFolderSeparators[];

// Moves the file or link `from` over `to`, never following a link at `to`. Where the system
// refuses to replace a file in use (Windows: a running program, a loaded library), that file is
// first renamed to the name `aside` gives, which the caller removes once it can. That name is
// asked for only then: finding a free one costs file system lookups for every file replaced.
// False with `error` set when nothing could be moved; `to` is then as it was.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to,
              const std::function<std::filesystem::path()>& aside, std::error_code& error);

// Moves the file or link `from` to the name `to`, which nothing may have: false, with nothing
// moved, when something has it or the move fails.
bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);

// A second name for an existing file, on the same file system; false where none can be made.
bool LinkAnotherName(const std::filesystem::path& existing, const std::filesystem::path& name);

// Gives `file` the permission bits of `model`: the mode bits on POSIX; the read-only, hidden
// and system attributes on Windows.
void CopyPermissions(const std::filesystem::path& model, const std::filesystem::path& file);

// Whether anything has the name: a file, a folder, or a link, wherever it leads.
bool NameTaken(const std::filesystem::path& path);

// Whether the name is a folder itself, not a link to one.
bool IsRealFolder(const std::filesystem::path& path);

// Removes a file or link, read-only or not; false when it stays (on Windows, while in use).
bool RemoveFile(const std::filesystem::path& path);

// One entry of a folder, named below the folder as ListFolder was given it.
struct FolderEntry {
  std::filesystem::path path;
  bool folder = false;  // a real folder, not a link to one
  bool link = false;    // a symbolic link, to whatever it leads
};

// The entries of `folder` (the working directory when empty), without "." and "..", at any
// length of its path. False when the folder cannot be read.
bool ListFolder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// The programs that hold `file` open, named as the system names them ("launcher.exe", say),
// separated by ", "; empty where the system cannot say (and on POSIX, where holding a file
// never stops its replacement).
std::string ProgramsHolding(const std::filesystem::path& file);

}  // namespace os

#include "os/replacement.h"

#include <string>
#include <system_error>

#include "os/files_platform.h"
#include "os/sibling_names.h"
#include "util/system_message.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// The names of ours (sibling_names.h) end in what no file of the game carries. One that is taken
// (by a folder, say) is passed over for the next numbered one.
fs::path WithEnding(const fs::path& path, const char* ending, int number) {
  return SiblingName(path, ending, number);
}

// A name of ours beside `path` that is free now: a file left there by an earlier run goes.
fs::path FreeName(const fs::path& path, const char* ending) {
  for (int number = 0; number < kNamesToTry; ++number) {
    const fs::path name = WithEnding(path, ending, number);
    if (!NameTaken(name) || (!IsRealFolder(name) && RemoveFile(name))) return name;
  }
  return fs::path();
}

// ReplacementTarget, telling also whether anything has the name `path`: one look-up of the name
// for both, which under Wine means reading the whole folder when the name is new.
fs::path ResolveTarget(const fs::path& path, bool& exists) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  exists = fs::exists(status);
  if (!fs::is_symlink(status)) return path;
  const fs::path real = fs::canonical(path, error);
  if (error || !fs::is_regular_file(fs::status(real, error))) return path;
  return real;
}

// The same from a look-up of the name, which answers it without another one but for a link.
fs::path ResolveTarget(const NameLookup& name, bool& exists) {
  if (!name.taken) return ResolveTarget(PlatformPath(name.path), exists);
  const fs::path path(name.native);
  exists = name.error == 0;
  if (!name.link) return path;
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error || !fs::is_regular_file(fs::status(real, error))) return path;
  return real;
}

}  // namespace

fs::path ReplacementTarget(const fs::path& path) {
  bool exists = false;
  return ResolveTarget(path, exists);
}

FileReplacement::FileReplacement(const std::string& path) : FileReplacement(LookUpName(path)) {}

FileReplacement::FileReplacement(const NameLookup& local) : path_(local.path) {
  target_ = ResolveTarget(local, targetExists_);
  // A folder that takes no new file fails here, under the name the player's file has.
  for (int number = 0; number < kNamesToTry && !file_.IsOpen(); ++number) {
    const fs::path name = WithEnding(target_, kReceiveEnding, number);
    file_ = OutputFile::CreateNew(name, path_);
    // Taken by what an earlier run left (a file or a link): that goes. A folder is passed over.
    if (!file_.IsOpen() && !IsRealFolder(name) && RemoveFile(name)) {
      file_ = OutputFile::CreateNew(name, path_);
    }
    if (file_.IsOpen()) receive_ = name;
  }
  if (!file_.IsOpen()) throw FileError("Cannot create a file to receive \"" + path_ + "\"");
}

FileReplacement::~FileReplacement() {
  if (committed_) return;
  file_ = OutputFile();  // closed first: Windows removes no open file
  RemoveFile(receive_);
}

namespace {

// Moves a complete receive file over `target`, keeping the permission bits of the file it
// replaces. Throws FileError; the target is then as it was.
void MoveIntoPlace(const fs::path& receive, const fs::path& target, bool targetExists,
                   const std::string& path) {
  if (targetExists) CopyPermissions(target, receive);
  // Only a file in use (on Windows) needs the name of ours it is set aside under.
  fs::path aside;
  bool freeAside = false;
  const auto asideName = [&] {
    aside = FreeName(target, kSetAsideEnding);
    freeAside = !aside.empty();
    if (!freeAside) aside = WithEnding(target, kSetAsideEnding, 0);
    return aside;
  };
  std::error_code error;
  if (!MoveOver(receive, target, asideName, error)) {
    std::string reason = "Cannot replace \"" + path + "\": " + util::SystemMessageOf(error);
    // Support reads which program to close before the next try.
    const std::string holders = ProgramsHolding(target);
    if (!holders.empty()) reason += " (in use by " + holders + ")";
    throw FileError(reason);
  }
  if (freeAside) RemoveFile(aside);  // stays while in use; the next start takes it
}

}  // namespace

void FileReplacement::Commit() {
  file_.CloseDurably();
  Place();
}

void FileReplacement::Place() {
  file_.Close();
  MoveIntoPlace(receive_, target_, targetExists_, path_);
  committed_ = true;
}

KeptPartReplacement::KeptPartReplacement(const std::string& path, const std::string& tag)
    : KeptPartReplacement(LookUpName(path), tag) {}

KeptPartReplacement::KeptPartReplacement(const NameLookup& local, const std::string& tag)
    : path_(local.path) {
  target_ = ResolveTarget(local, targetExists_);
  part_ = PartName(target_, tag);
  file_ = OutputFile::OpenForAppend(part_);
  keptSize_ = file_.Size();
}

KeptPartReplacement::~KeptPartReplacement() = default;

void KeptPartReplacement::Reopen() {
  file_ = OutputFile();
  file_ = OutputFile::OpenForAppend(part_);
}

void KeptPartReplacement::StartOver() {
  file_.Truncate();
  keptSize_ = 0;
}

void KeptPartReplacement::Commit() {
  file_.CloseDurably();
  Place();
}

void KeptPartReplacement::Place() {
  file_.Close();
  MoveIntoPlace(part_, target_, targetExists_, path_);
}

void KeptPartReplacement::Discard() {
  file_ = OutputFile();  // closed first: Windows removes no open file
  RemoveFile(part_);
}

}  // namespace os

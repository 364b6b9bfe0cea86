#include "os/part_hash_state.h"

#include <cstdio>
#include <utility>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/sibling_names.h"
#include "util/hex.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// Five lines: what the file is, the content, the part's stamp, the state, and the seal (the
// digest of the four lines before it). A state file is never larger than this.
constexpr char kFirstLine[] = "part hash 1\n";
constexpr std::size_t kLargestText = 1024;

std::string StampText(const FileStamp& stamp) {
  char line[160];
  std::snprintf(
      line, sizeof line, "%llu %lld %lld %llu %llu", static_cast<unsigned long long>(stamp.size),
      static_cast<long long>(stamp.modified), static_cast<long long>(stamp.changed),
      static_cast<unsigned long long>(stamp.volume), static_cast<unsigned long long>(stamp.id));
  return line;
}

std::optional<FileStamp> StampFromText(const std::string& text) {
  unsigned long long size = 0, volume = 0, id = 0;
  long long modified = 0, changed = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%llu %lld %lld %llu %llu%n", &size, &modified, &changed, &volume,
                  &id, &used) != 5 ||
      static_cast<std::size_t>(used) != text.size() ||
      StampText({size, modified, changed, volume, id}) != text) {
    return std::nullopt;
  }
  return FileStamp{size, modified, changed, volume, id};
}

// Whether `now` is the file of `was` with at most a block more appended since: the same file,
// where the system numbers files, longer by no more than kLargestGrowthAfterState, and written
// (and changed) no earlier.
bool GrownByABlock(const FileStamp& was, const FileStamp& now) {
  if (was.volume == 0 && was.id == 0) return false;
  return now.volume == was.volume && now.id == was.id && now.size > was.size &&
         now.size - was.size <= kLargestGrowthAfterState && now.modified >= was.modified &&
         now.changed >= was.changed;
}

// The part's name with the state's ending in place of the part's.
fs::path StateNameOf(const fs::path& part) {
  fs::path::string_type name = part.filename().native();
  const fs::path::string_type partEnding = fs::path(kPartEnding).native();
  if (name.size() >= partEnding.size() &&
      name.compare(name.size() - partEnding.size(), partEnding.size(), partEnding) == 0) {
    name.resize(name.size() - partEnding.size());
  }
  return part.parent_path() / (name + fs::path(kPartHashEnding).native());
}

}  // namespace

std::string PartHashText(const util::Sha256Digest& content, const FileStamp& partStamp,
                         const HashWorker::Checkpoint& hashed) {
  std::string text = kFirstLine;
  text += util::Sha256Hex(content) + "\n";
  text += StampText(partStamp) + "\n";
  text += util::HexOf(hashed.state) + "\n";
  text += Sha256HexOf(text) + "\n";
  return text;
}

std::optional<PartHashRead> ReadPartHashText(std::string_view text) {
  if (text.size() > kLargestText || text.substr(0, sizeof kFirstLine - 1) != kFirstLine) {
    return std::nullopt;
  }
  std::string lines[4];
  std::size_t at = sizeof kFirstLine - 1;
  for (std::string& line : lines) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    line = std::string(text.substr(at, end - at));
    at = end + 1;
  }
  const std::size_t sealed = text.size() - lines[3].size() - 1;
  if (at != text.size() || lines[3] != Sha256HexOf(text.substr(0, sealed))) return std::nullopt;
  PartHashRead read;
  const std::optional<util::Sha256Digest> content = util::ParseSha256Field("sha256:" + lines[0]);
  const std::optional<FileStamp> stamp = StampFromText(lines[1]);
  const std::optional<std::string> state = util::TextFromHex(lines[2]);
  if (!content || !stamp || !state) return std::nullopt;
  const std::optional<Sha256Hasher> hasher = Sha256Hasher::FromSavedState(*state);
  if (!hasher || hasher->Length() > stamp->size) return std::nullopt;
  read.content = *content;
  read.partStamp = *stamp;
  read.hashed = {hasher->Length(), *state};
  return read;
}

PartHashState::PartHashState(fs::path part, const util::Sha256Digest& content)
    : part_(std::move(part)), path_(StateNameOf(part_)), content_(content) {}

std::optional<Sha256Hasher> PartHashState::Load() const {
  std::string text;
  try {
    text = ReadOwnFile(path_, OwnKind::File, kLargestText, path_.string());
  } catch (const FileError&) {
    return std::nullopt;
  }
  const std::optional<PartHashRead> read = ReadPartHashText(text);
  if (!read || read->content != content_) return std::nullopt;
  // The part must be as it was when the state was written, a regular file of ours, or that file
  // with a block more appended.
  if (LookAtOwnName(part_, OwnKind::File) != OwnFound::Right) return std::nullopt;
  const std::optional<FileStamp> now = StampOf(part_);
  if (!now || !(*now == read->partStamp || GrownByABlock(read->partStamp, *now))) {
    return std::nullopt;
  }
  return Sha256Hasher::FromSavedState(read->hashed.state);
}

void PartHashState::Save(const HashWorker::Checkpoint& hashed, const FileStamp& partStamp) {
  if (unwritable_) return;
  if (!handle_.IsOpen()) {
    OwnOpening opening = OpenOwnNameClearing(path_, OwnKind::File, OwnAccess::Write);
    if (opening.found != OwnFound::Right) {
      unwritable_ = true;
      return;
    }
    handle_ = std::move(opening.handle);
  }
  if (!RewriteOwnFile(handle_, PartHashText(content_, partStamp, hashed))) unwritable_ = true;
}

void PartHashState::Remove() {
  handle_ = OwnHandle();  // closed first: Windows removes no open file
  // Whatever has the name goes, unless it is a real folder: a link is removed, never followed.
  if (!IsRealFolder(path_)) RemoveFile(path_);
}

}  // namespace os

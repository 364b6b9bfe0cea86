#include "os/staging_journal.h"

#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/own_names.h"
#include "os/sha256.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// The journal's first line: a file of another making, or of another form, is not read.
const char kJournalHeading[] = "updater unpack journal 2\n";
// The last line: this and the digest of everything before it, in hexadecimal.
constexpr std::string_view kSealStart = "end ";
constexpr std::size_t kSealLength = kSealStart.size() + 64 + 1;

// What a step is, as its record starts.
constexpr char kMakeFolder = 'D';
constexpr char kReplace = 'K';  // something had the name: its old content was kept aside
constexpr char kAdd = 'N';      // nothing had the name

std::string SealOf(std::string_view body) {
  return std::string(kSealStart) + Sha256HexOf(body) + "\n";
}

// A path as recorded: below `folder`, in the path's own units and width (the journal is read on
// the system that wrote it, and holds any name that system does). False for a path that does
// not lie below the folder; an empty path is recorded as such.
bool AppendPath(std::string& out, const fs::path& folder, const fs::path& path) {
  const fs::path below = path.empty() ? fs::path() : BelowFolder(folder, path);
  if (!path.empty() && !StaysBelow(below)) return false;
  const fs::path::string_type& text = below.native();
  const std::size_t bytes = text.size() * sizeof(fs::path::value_type);
  out += std::to_string(bytes);
  out += ':';
  out.append(reinterpret_cast<const char*>(text.data()), bytes);
  return true;
}

// Reads a path that AppendPath wrote at `at`, moving past it, and joins it to `folder`; false
// when the record is cut or malformed, or the path does not stay below the folder. An empty
// path is taken only where `emptyTaken` (and gives an empty path).
bool ReadPath(std::string_view in, std::size_t& at, const fs::path& folder, fs::path& path,
              bool emptyTaken = false) {
  std::size_t bytes = 0;
  std::size_t digits = 0;
  while (at < in.size() && in[at] >= '0' && in[at] <= '9' && digits < 12) {
    bytes = bytes * 10 + static_cast<std::size_t>(in[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0 || at >= in.size() || in[at] != ':') return false;
  ++at;
  if (bytes % sizeof(fs::path::value_type) != 0 || in.size() - at < bytes) return false;
  fs::path::string_type text(bytes / sizeof(fs::path::value_type), fs::path::value_type());
  std::memcpy(text.data(), in.data() + at, bytes);
  at += bytes;
  if (text.empty()) {
    path.clear();
    return emptyTaken;
  }
  const fs::path below(std::move(text));
  if (!StaysBelow(below) || !ReachedThroughRealFolders(folder, below)) return false;
  path = folder / below;
  return true;
}

// Removes `kept`, a second name of the file at `place`. Windows removes a read-only name only
// once the file's read-only attribute is off, and the attribute belongs to the file, whatever
// its name: it is given back.
void DropSecondName(const fs::path& kept, const fs::path& place) {
  std::error_code error;
  const fs::perms before = fs::status(place, error).permissions();
  RemoveFile(kept);
  if (!error && fs::status(place, error).permissions() != before) {
    fs::permissions(place, before, error);
  }
}

// Every file and link below `folder`, with the folders that lead to them; links are not
// followed.
void ListKept(const fs::path& folder, std::vector<FolderEntry>& found) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries);
  for (FolderEntry& entry : entries) {
    if (entry.folder) {
      ListKept(entry.path, found);
    } else {
      found.push_back(std::move(entry));
    }
  }
}

}  // namespace

fs::path BelowFolder(const fs::path& folder, const fs::path& path) {
  const fs::path::string_type& base = folder.native();
  const fs::path::string_type& full = path.native();
  if (base.empty() || full.size() <= base.size() + 1 || full.compare(0, base.size(), base) != 0) {
    return fs::path();
  }
  const auto separator = [](fs::path::value_type c) {
    return c == fs::path::preferred_separator || c == '/';
  };
  if (separator(base.back())) return fs::path(full.substr(base.size()));
  if (!separator(full[base.size()])) return fs::path();
  return fs::path(full.substr(base.size() + 1));
}

bool StaysBelow(const fs::path& relative) {
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
  // Windows reads a colon as a drive or a stream, and drops a name's trailing dots and spaces:
  // "..." and ".. " would be "..".
  constexpr bool kWindowsNames = fs::path::preferred_separator == '\\';
  for (const fs::path& part : relative) {
    const fs::path::string_type& name = part.native();
    if (name.empty() || part == "." || part == "..") return false;
    if (kWindowsNames) {
      if (name.find(':') != fs::path::string_type::npos) return false;
      if (name.back() == '.' || name.back() == ' ') return false;
    }
  }
  return true;
}

bool ReachedThroughRealFolders(const fs::path& base, const fs::path& relative) {
  if (!IsRealFolder(base)) return false;
  fs::path at = base;
  for (const fs::path& part : relative.parent_path()) {
    at /= part;
    std::error_code ignored;
    const fs::file_status status = fs::symlink_status(at, ignored);
    // Nothing is found, or made, below a folder that is missing.
    if (status.type() == fs::file_type::not_found) return true;
    if (!fs::is_directory(status)) return false;
  }
  return true;
}

fs::path KeptOldContent(const StagingPlaces& places, const fs::path& to) {
  return places.setAside / BelowFolder(places.destination, to);
}

fs::path InUseName(const StagingPlaces& places) {
  // A folder of ours, made so now: whatever else has its name is cleared away, never followed.
  const fs::path folder = places.root / "in-use";
  std::error_code ignored;
  if (!IsRealFolder(folder)) ClearWrongOwnName(folder, OwnKind::Folder);
  fs::create_directory(folder, ignored);
  static unsigned next = 0;
  fs::path name;
  for (int tries = 0; tries < 1000; ++tries) {
    name = folder / std::to_string(next++);
    if (!NameTaken(name)) break;
  }
  return name;
}

bool WriteStagingJournal(const fs::path& journal, const StagingPlaces& places,
                         const std::vector<StagingStep>& steps,
                         const std::function<bool()>& onStep) {
  const auto goOn = [&] { return !onStep || onStep(); };
  // Converting a path costs a few microseconds: a thousand of them between two calls of the hook.
  constexpr std::size_t kStepsBetweenCalls = 1024;
  std::string text = kJournalHeading;
  if (!AppendPath(text, places.root, places.setAside)) return false;
  for (std::size_t index = 0; index < steps.size(); ++index) {
    if (index % kStepsBetweenCalls == kStepsBetweenCalls - 1 && !goOn()) return false;
    const StagingStep& step = steps[index];
    text += step.from.empty() ? kMakeFolder : step.exists ? kReplace : kAdd;
    if (!AppendPath(text, places.destination, step.to) ||
        !AppendPath(text, places.root, step.from)) {
      return false;
    }
    if (text.size() > kLongestStagingJournal - kSealLength) return false;
  }
  text += SealOf(text);
  if (!goOn()) return false;
  fs::path partial = journal;
  partial += ".part";
  try {
    // A part left by a run stopped while writing it names nothing: it goes.
    RemoveFile(partial);
    OutputFile file = OutputFile::CreateNew(partial);
    if (!file.IsOpen()) return false;
    file.Write(text.data(), text.size());
    // The flush may take a while on a busy disk; a stop asked for meanwhile is seen among the
    // first moves, which are then undone.
    goOn();
    // On the disk before the first move, which a power cut may otherwise keep without it.
    file.CloseDurably();
  } catch (const FileError&) {
    RemoveFile(partial);
    return false;
  }
  if (MoveToFreeName(partial, journal)) return true;
  RemoveFile(partial);
  return false;
}

std::optional<StagingJournal> ReadStagingJournal(const fs::path& journal,
                                                 const fs::path& destination,
                                                 const fs::path& root) {
  std::string bytes;
  try {
    bytes = ReadOwnFile(journal, OwnKind::File, kLongestStagingJournal, "journal");
  } catch (const FileError&) {
    return std::nullopt;
  }
  const std::string_view whole = bytes;
  const std::size_t headingLength = std::strlen(kJournalHeading);
  if (whole.size() < headingLength + kSealLength ||
      whole.compare(0, headingLength, kJournalHeading) != 0) {
    return std::nullopt;
  }
  const std::string_view in = whole.substr(0, whole.size() - kSealLength);
  if (whole.substr(in.size()) != SealOf(in)) return std::nullopt;
  std::size_t at = headingLength;
  StagingJournal read;
  if (!ReadPath(in, at, root, read.setAside)) return std::nullopt;
  while (at < in.size()) {
    const char kind = in[at++];
    if (kind != kMakeFolder && kind != kReplace && kind != kAdd) return std::nullopt;
    StagingStep step;
    if (!ReadPath(in, at, destination, step.to) ||
        !ReadPath(in, at, root, step.from, kind == kMakeFolder)) {
      return std::nullopt;
    }
    if (kind == kMakeFolder) step.from.clear();
    step.exists = kind == kReplace;
    read.steps.push_back(std::move(step));
  }
  return read;
}

bool RollBackSteps(const StagingPlaces& places, const std::vector<StagingStep>& steps,
                   std::size_t begun, const std::function<bool()>& onStep) {
  bool whole = true;
  for (std::size_t index = begun; index-- > 0;) {
    if (onStep && index + 1 < begun) onStep();
    const StagingStep& step = steps[index];
    std::error_code error;
    if (step.from.empty()) {
      // Emptied by the steps after it, which are undone first; a folder that holds anything
      // else stays.
      fs::remove(step.to, error);
    } else if (step.exists) {
      const fs::path kept = KeptOldContent(places, step.to);
      if (!NameTaken(kept)) continue;  // never set aside, or already back
      // Stopped between keeping the second name and the move: the old content is in place.
      if (fs::equivalent(kept, step.to, error)) {
        DropSecondName(kept, step.to);
        continue;
      }
      const auto aside = [&] { return InUseName(places); };
      if (!MoveOver(kept, step.to, aside, error)) whole = false;
    } else if (!NameTaken(step.from) && NameTaken(step.to)) {
      // Moved in where nothing was: it goes.
      if (!RemoveFile(step.to)) whole = false;
    }
  }
  return whole;
}

void PutBackKeptContents(const StagingPlaces& places) {
  if (!IsRealFolder(places.setAside)) return;
  std::vector<FolderEntry> kept;
  ListKept(places.setAside, kept);
  for (const FolderEntry& entry : kept) {
    const fs::path below = BelowFolder(places.setAside, entry.path);
    if (!StaysBelow(below) || !ReachedThroughRealFolders(places.destination, below)) continue;
    const fs::path place = places.destination / below;
    std::error_code error;
    if (!NameTaken(place)) {
      MoveToFreeName(entry.path, place);
    } else if (fs::equivalent(entry.path, place, error)) {
      // Only a second name of the file still in place: the move that would have replaced it
      // was never made.
      DropSecondName(entry.path, place);
    }
  }
}

}  // namespace os

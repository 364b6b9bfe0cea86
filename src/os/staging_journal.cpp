#include "os/staging_journal.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/sibling_names.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// The journal's first line: a file of another making, or of a later form, is not read.
const char kJournalHeading[] = "updater unpack journal 1\n";

// What a step is, as its record starts.
constexpr char kMakeFolder = 'D';
constexpr char kReplace = 'K';  // something had the name: its old content was kept aside
constexpr char kAdd = 'N';      // nothing had the name

// A path as recorded: below `folder` where it lies there, whole otherwise (a link's file may lie
// anywhere). The path's own units, in their own width: the journal is read on the system that
// wrote it, and holds any name that system does.
void AppendPath(std::string& out, const fs::path& folder, const fs::path& path) {
  const fs::path below = BelowFolder(folder, path);
  const fs::path::string_type& text = below.empty() ? path.native() : below.native();
  const std::size_t bytes = text.size() * sizeof(fs::path::value_type);
  out += std::to_string(bytes);
  out += ':';
  out.append(reinterpret_cast<const char*>(text.data()), bytes);
}

// Reads a path that AppendPath wrote at `at`, moving past it; false when the record is cut or
// malformed. A path below the folder is joined to it; a whole path stays whole.
bool ReadPath(const std::string& in, std::size_t& at, const fs::path& folder, fs::path& path) {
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
  path = folder / fs::path(std::move(text));
  return true;
}

// A free name in the folder old contents are kept in, for a file in use that must make way
// (the last one tried when none is free: the move then fails, and a later start tries again).
fs::path FreeNameIn(const fs::path& folder, std::size_t index) {
  fs::path name;
  for (int number = 0; number < kNamesToTry; ++number) {
    name = folder / (std::to_string(index) + "-back-" + std::to_string(number));
    if (!NameTaken(name)) break;
  }
  return name;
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

fs::path KeptOldContent(const fs::path& setAside, std::size_t index) {
  return setAside / std::to_string(index);
}

bool WriteStagingJournal(const fs::path& journal, const StagingPlaces& places,
                         const std::vector<StagingStep>& steps) {
  std::string text = kJournalHeading;
  AppendPath(text, places.root, places.setAside);
  for (const StagingStep& step : steps) {
    text += step.from.empty() ? kMakeFolder : step.exists ? kReplace : kAdd;
    AppendPath(text, places.destination, step.to);
    AppendPath(text, places.root, step.from);
  }
  fs::path partial = journal;
  partial += ".part";
  try {
    // A part left by a run stopped while writing it names nothing: it goes.
    RemoveFile(partial);
    OutputFile file = OutputFile::CreateNew(partial);
    if (!file.IsOpen()) return false;
    file.Write(text.data(), text.size());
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
  std::ifstream file(journal, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || in.compare(0, std::strlen(kJournalHeading), kJournalHeading) != 0) {
    return std::nullopt;
  }
  std::size_t at = std::strlen(kJournalHeading);
  StagingJournal read;
  if (!ReadPath(in, at, root, read.setAside)) return std::nullopt;
  while (at < in.size()) {
    const char kind = in[at++];
    if (kind != kMakeFolder && kind != kReplace && kind != kAdd) return std::nullopt;
    StagingStep step;
    if (!ReadPath(in, at, destination, step.to) || !ReadPath(in, at, root, step.from)) {
      return std::nullopt;
    }
    if (kind == kMakeFolder) step.from.clear();
    step.exists = kind == kReplace;
    read.steps.push_back(std::move(step));
  }
  return read;
}

bool RollBackSteps(const fs::path& setAside, const std::vector<StagingStep>& steps,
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
      const fs::path kept = KeptOldContent(setAside, index);
      if (!NameTaken(kept)) continue;  // never set aside, or already back
      // Stopped between keeping the second name and the move: the old content is in place.
      // Windows removes a read-only name only once the file's read-only attribute is off, and
      // the attribute belongs to the file, whatever its name: it is given back.
      if (fs::equivalent(kept, step.to, error)) {
        const fs::perms before = fs::status(step.to, error).permissions();
        RemoveFile(kept);
        if (!error && fs::status(step.to, error).permissions() != before) {
          fs::permissions(step.to, before, error);
        }
        continue;
      }
      const auto aside = [&] { return FreeNameIn(setAside, index); };
      if (!MoveOver(kept, step.to, aside, error)) whole = false;
    } else if (!NameTaken(step.from) && NameTaken(step.to)) {
      // Moved in where nothing was: it goes.
      if (!RemoveFile(step.to)) whole = false;
    }
  }
  return whole;
}

}  // namespace os

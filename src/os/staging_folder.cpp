#include "os/staging_folder.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "os/durable_batch.h"
#include "os/files_platform.h"
#include "os/own_names.h"
#include "os/replacement.h"
#include "os/reserved_names.h"
#include "os/sibling_names.h"
#include "os/staging_journal.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// Removes the folder with everything in it, read-only files too, as far as it can; what stays
// (on Windows, a file still in use) stays with the folders that lead to it. The step hook is
// called after every name; false, with the rest left in place, when it asked to stop.
bool RemoveTree(const fs::path& folder, const StepHook& onStep = nullptr) {
  if (!IsRealFolder(folder)) return true;
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries);
  std::error_code ignored;
  for (const FolderEntry& entry : entries) {
    if (entry.folder) {
      if (!RemoveTree(entry.path, onStep)) return false;
    } else if (!RemoveFile(entry.path)) {
      fs::remove(entry.path, ignored);  // a link to a folder, on Windows
    }
    if (onStep && !onStep()) return false;
  }
  fs::remove(folder, ignored);
  return true;
}

// Every entry below `folder`, each folder before what it holds; links are not followed. The
// step hook is called after each folder read (an archive's entries may fill thousands). False
// when a folder could not be read, or the hook asked to stop.
bool ListTree(const fs::path& folder, std::vector<FolderEntry>& all, const StepHook& onStep) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return false;
  if (onStep && !onStep()) return false;
  for (FolderEntry& entry : entries) {
    all.push_back(entry);
    if (entry.folder && !ListTree(entry.path, all, onStep)) return false;
  }
  return true;
}

// The staging folder's journal (staging_journal.h), present from before the first move of an
// archive's entries until the last. Once every entry is in place it takes the name of the mark
// of its set-aside folder: the old contents kept there are then of no more use, whenever the
// run ends, and the mark stays while any of them cannot be removed yet (on Windows, in use).
const char kJournalName[] = "journal";
const char kAppliedMarkStart[] = "applied-";
// The folders the old contents are kept in: this name, or it followed by a number.
const char kSetAsideName[] = "old";

std::function<void(int)>& StagingChangeHook() {
  static std::function<void(int)> hook;
  return hook;
}

// Whether the name is one of the folders old contents are kept in.
bool IsSetAsideFolderName(const fs::path::string_type& name) {
  const fs::path::string_type base = fs::path(kSetAsideName).native();
  if (name.compare(0, base.size(), base) != 0) return false;
  for (std::size_t i = base.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Removes whatever has the name without following it: a link (to a folder too, on Windows), a
// file, a folder with all it holds.
void RemoveName(const fs::path& path, const StepHook& onStep = nullptr) {
  std::error_code ignored;
  if (IsRealFolder(path)) {
    RemoveTree(path, onStep);
  } else if (!RemoveFile(path)) {
    fs::remove(path, ignored);
  }
}

// Makes `path` a real folder of ours: anything else with the name (a link, a file) is cleared
// away first, unfollowed. False when no real folder stands there afterwards.
bool MakeOwnFolder(const fs::path& path) {
  if (IsRealFolder(path)) return true;
  ClearWrongOwnName(path, OwnKind::Folder);
  std::error_code ignored;
  fs::create_directory(path, ignored);
  return IsRealFolder(path);
}

// The mark that the old contents kept in `setAside` are of no more use.
fs::path AppliedMark(const fs::path& setAside) {
  return setAside.parent_path() /
         (fs::path(kAppliedMarkStart).native() + setAside.filename().native());
}

// Whether `setAside` carries a whole mark of its own that its old contents are of no more use.
bool MarkedApplied(const fs::path& destination, const fs::path& root, const fs::path& setAside) {
  const std::optional<StagingJournal> mark =
      ReadStagingJournal(AppliedMark(setAside), destination, root);
  return mark && mark->setAside == setAside;
}

// The step hook, asked no more once it has asked for a stop: each later walk stops at once,
// without calling it again.
StepHook StopsOnce(StepHook hook) {
  if (!hook) return hook;
  return [hook = std::move(hook), stopped = std::make_shared<bool>(false)] {
    if (!*stopped && !hook()) *stopped = true;
    return !*stopped;
  };
}

// Removes the folders below `folder`, and `folder` itself, that hold no file or link anywhere
// below them. True when `folder` went.
bool RemoveEmptyFolders(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries);
  bool empty = true;
  for (const FolderEntry& entry : entries) {
    if (!entry.folder || !RemoveEmptyFolders(entry.path)) empty = false;
  }
  std::error_code ignored;
  return empty && fs::remove(folder, ignored);
}

// Empties the staging folder of all but the set-aside folders that still hold something, with
// their marks, and removes it once empty.
void ClearStagingFolder(const fs::path& root, const StepHook& onStep) {
  std::vector<FolderEntry> entries;
  ListFolder(root, entries);
  const fs::path::string_type markStart = fs::path(kAppliedMarkStart).native();
  for (const FolderEntry& entry : entries) {
    const fs::path::string_type name = entry.path.filename().native();
    if (entry.folder && IsSetAsideFolderName(name)) {
      RemoveEmptyFolders(entry.path);
      continue;
    }
    if (!entry.folder && !entry.link && name.compare(0, markStart.size(), markStart) == 0 &&
        IsRealFolder(root / name.substr(markStart.size()))) {
      continue;
    }
    RemoveName(entry.path, onStep);
  }
  std::error_code ignored;
  fs::remove(root, ignored);
}

}  // namespace

void SetStagingChangeHookForTesting(std::function<void(int changesMade)> hook) {
  StagingChangeHook() = std::move(hook);
}

bool RemoveStagingFolder(const fs::path& destination, const StepHook& askedStep) {
  const StepHook onStep = StopsOnce(askedStep);
  const fs::path root = destination / kStagingFolderName;
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(root, ignored);
  if (!fs::exists(status)) return true;
  // Nothing of ours is anything but a real folder: a link is never followed, and goes.
  if (!fs::is_directory(status)) {
    RemoveName(root);
    return true;
  }
  fs::path rolledBack;  // the set-aside folder of an archive put back whole
  if (const std::optional<StagingJournal> stopped =
          ReadStagingJournal(root / kJournalName, destination, root)) {
    if (!RollBackSteps({destination, root, stopped->setAside}, stopped->steps,
                       stopped->steps.size(), onStep)) {
      return false;
    }
    rolledBack = stopped->setAside;
  }
  // The journal goes first: once it is gone, nothing is ever put back by it again.
  RemoveName(root / kJournalName);
  std::vector<FolderEntry> entries;
  ListFolder(root, entries);
  for (const FolderEntry& entry : entries) {
    if (!entry.folder || !IsSetAsideFolderName(entry.path.filename().native())) continue;
    if (entry.path == rolledBack || MarkedApplied(destination, root, entry.path)) {
      RemoveTree(entry.path, onStep);
      if (!NameTaken(entry.path)) RemoveName(AppliedMark(entry.path));
    } else {
      // Without a whole journal, what was kept aside cannot be told from what an archive
      // replaced: each old content goes back where nothing has its name, and the rest stays.
      PutBackKeptContents({destination, root, entry.path});
    }
  }
  // A sweep stopped halfway leaves only what the next start sweeps.
  ClearStagingFolder(root, onStep);
  return true;
}

StagingFolder::StagingFolder(fs::path destination, StepHook onStep, std::vector<fs::path> ownFiles)
    : onStep_(StopsOnce(std::move(onStep))),
      ownFiles_(std::move(ownFiles)),
      destination_(std::move(destination)),
      root_(destination_ / kStagingFolderName),
      journal_(root_ / kJournalName) {
  held_ = !RemoveStagingFolder(destination_, onStep_);
  std::error_code ignored;
  fs::create_directories(destination_, ignored);
  // When the folders cannot be made, the library meets the same failure and reports it; when a
  // folder of ours will not be a real one, nothing is unpacked into it.
  if (!MakeOwnFolder(root_)) held_ = true;
  // While held, the entries are unpacked beside what is waiting, and Apply refuses them.
  entries_ = root_ / (held_ ? "new-held" : "new");
  RemoveName(entries_, onStep_);
  MakeOwnFolder(entries_);
  if (held_) return;
  // Old contents still in use (on Windows), or kept without a journal, keep their folder's
  // name: the first free one is taken.
  for (int number = 0; number < kNamesToTry; ++number) {
    const fs::path name =
        root_ / (kSetAsideName + (number == 0 ? std::string() : std::to_string(number)));
    if (!NameTaken(name)) {
      setAside_ = name;
      break;
    }
  }
  if (setAside_.empty() || !MakeOwnFolder(setAside_)) {
    held_ = true;
    return;
  }
  RemoveName(AppliedMark(setAside_));
}

StagingFolder::~StagingFolder() {
  if (held_) {
    RemoveName(entries_, onStep_);
    return;
  }
  // After a failed Apply that could not put everything back, the journal stays for the next
  // start, and the old contents with it.
  if (NameTaken(journal_)) return;
  RemoveName(entries_, onStep_);
  RemoveTree(setAside_, onStep_);
  if (!NameTaken(setAside_)) RemoveName(AppliedMark(setAside_));
  ClearStagingFolder(root_, onStep_);
}

bool StagingFolder::Apply() {
  if (held_) return false;
  refused_.clear();
  std::vector<StagingStep> plan;
  std::error_code error;
  // Each place once: a later entry for a place taken already (through a link in place) is the
  // one that stays, as when the moves were made one over the other.
  std::unordered_map<fs::path::string_type, std::size_t> planned;
  const auto add = [&](StagingStep step) {
    const auto [at, added] = planned.try_emplace(step.to.native(), plan.size());
    if (!added) {
      plan[at->second].to.clear();  // given up for this one
      at->second = plan.size();
    }
    plan.push_back(std::move(step));
  };
  // First every entry is checked against what is in place, so that an archive that cannot be
  // placed whole changes nothing. An entry costs one look-up of its name in place: the kind of
  // each unpacked entry comes with the folder's listing, and what is found in place is kept
  // for the moves below. Only a link in place costs more.
  std::vector<FolderEntry> unpacked;
  if (!ListTree(entries_, unpacked, onStep_)) return false;
  // The folders the plan makes, for nothing in place was found there.
  std::unordered_set<fs::path::string_type> missingFolders;
  for (const FolderEntry& item : unpacked) {
    if (!Step()) return false;
    const fs::path relative = BelowFolder(entries_, item.path);
    if (relative.empty()) return false;
    // The updater's own files are never an archive's to write.
    if (IsOwnPlace(destination_, relative, ownFiles_)) {
      refused_ = relative;
      return false;
    }
    const fs::path to = destination_ / relative;
    std::error_code ignored;
    const bool entryFolder = item.folder;
    const bool entryFile = !item.link && !item.folder;
    // Below a folder that is not there yet nothing is in place: no need to look (the listing
    // gives each folder before what it holds, so that folder was planned already).
    const fs::file_status inPlace = missingFolders.contains(to.parent_path().native())
                                        ? fs::file_status(fs::file_type::not_found)
                                        : fs::symlink_status(to, ignored);
    if (entryFolder) {
      // A folder in place, or a link to one, takes the entries as it is.
      if (!fs::exists(inPlace)) {
        missingFolders.insert(to.native());
        add({fs::path(), to});
      } else if (!fs::is_directory(inPlace) &&
                 !(fs::is_symlink(inPlace) && fs::is_directory(fs::status(to, ignored)))) {
        return false;
      }
      continue;
    }
    fs::path place = to;
    fs::file_status found = inPlace;
    if (entryFile && fs::is_symlink(inPlace)) {
      // A link's file is replaced where it lies below the destination, as it is spelt there;
      // a link that leads elsewhere is itself replaced: nothing outside is written.
      const fs::path target = ReplacementTarget(to);
      fs::path below = BelowFolder(destination_, target);
      if (below.empty()) below = BelowFolder(fs::canonical(destination_, ignored), target);
      if (!below.empty() && StaysBelow(below)) {
        if (IsOwnPlace(destination_, below, ownFiles_)) {
          refused_ = relative;
          return false;
        }
        place = destination_ / below;
        found = fs::symlink_status(place, ignored);
      }
    }
    if (fs::is_directory(found)) return false;
    if (entryFile && fs::is_symlink(found) && fs::is_directory(fs::status(place, ignored))) {
      return false;
    }
    add({item.path, place, fs::exists(found), fs::is_regular_file(found), entryFile});
  }
  // Places given up for a later entry's.
  std::erase_if(plan, [](const StagingStep& step) { return step.to.empty(); });

  // Every entry is on the disk before the first of them takes an old file's place: the library
  // leaves them to the system's cache, and a power cut after the moves would leave cut files.
  // One write-out for the whole archive.
  std::vector<fs::path> entryFiles;
  std::vector<fs::path> changedFolders{setAside_};
  // Each folder once, found by its text: thousands of entries share a few hundred folders.
  std::unordered_set<fs::path::string_type> seenFolders{setAside_.native()};
  for (const StagingStep& step : plan) {
    if (step.from.empty()) continue;
    if (step.file) entryFiles.push_back(step.from);
    fs::path folder = step.to.parent_path();
    if (seenFolders.insert(folder.native()).second) changedFolders.push_back(std::move(folder));
  }
  if (!entryFiles.empty() && !WriteOutContents(entryFiles, error, onStep_)) return false;

  // Nothing moves before the journal says what will.
  const StagingPlaces places{destination_, root_, setAside_};
  if (!WriteStagingJournal(journal_, places, plan, onStep_)) return false;
  const std::function<void(int)>& hook = StagingChangeHook();
  int changes = 0;
  const auto changed = [&] {
    if (hook) hook(++changes);
  };
  if (hook) hook(0);
  std::size_t begun = 0;
  const auto undo = [&] {
    // Put back whole, the journal has nothing more to do; otherwise it stays for the next start.
    if (RollBackSteps(places, plan, begun, onStep_)) RemoveFile(journal_);
    return false;
  };
  // The folders made for kept old contents, each once.
  std::unordered_set<fs::path::string_type> keptFolders;
  for (std::size_t index = 0; index < plan.size(); ++index) {
    // Stopped among the moves, the archive is taken back out whole.
    if (index > 0 && !Step()) return undo();
    const StagingStep& step = plan[index];
    begun = index + 1;
    if (step.from.empty()) {
      if (!fs::create_directory(step.to, error)) return undo();
      changed();
      continue;
    }
    if (step.exists) {
      if (step.regular) CopyPermissions(step.to, step.from);
      // The old content keeps a second name until the whole archive is in place, so that it
      // can be put back.
      const fs::path kept = KeptOldContent(places, step.to);
      const fs::path keptFolder = kept.parent_path();
      if (keptFolder != setAside_ && keptFolders.insert(keptFolder.native()).second) {
        fs::create_directories(keptFolder, error);
      }
      const auto none = [] { return fs::path(); };  // nothing has the name `kept`
      if (!LinkAnotherName(step.to, kept) && !MoveOver(step.to, kept, none, error)) {
        return undo();
      }
      changed();
    }
    const auto inUse = [&] { return InUseName(places); };
    if (!MoveOver(step.from, step.to, inUse, error)) return undo();
    changed();
  }
  // The moves are on the disk before the journal says they are done: a power cut before that
  // leaves the journal, which puts back whatever of them the disk kept.
  for (const fs::path::string_type& folder : keptFolders) changedFolders.emplace_back(folder);
  WriteOutFolders(changedFolders, onStep_);
  // The archive is in place once its journal has taken the second name: from here on, a
  // stopped run keeps it, and the old contents are of no more use.
  if (!MoveToFreeName(journal_, AppliedMark(setAside_))) return undo();
  WriteOutFolders({root_});

  // A file entry moved in is a file at its place (a link in place led to it): no need to look.
  // Their stamps as the moves left them, each folder read once. The archive is in place: a
  // close asked for meanwhile waits for the end of this short walk.
  placed_.clear();
  FolderStamps stamps;
  for (const StagingStep& step : plan) {
    if (step.from.empty() || !step.file) continue;
    Step();
    // Taken from the text, as the entries were: lexically_relative finds nothing in common
    // between two paths in the \\?\ form.
    placed_.push_back({BelowFolder(destination_, step.to), stamps.Of(step.to)});
  }
  return true;
}

}  // namespace os

// Applying an unpacked archive whole or not at all: its entries are unpacked into a staging
// folder beside the game's files and moved into place only once all of them are there, with a
// journal that lets the next start put back what a stopped run had moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/file_stamp.h"

namespace os {

// Called between the steps of a long walk over an archive's entries (the look at what is in
// place, the moves, their undoing, the sweep of a staging folder), so that the caller can keep
// its window answering. False asks the walk to stop where stopping leaves nothing half done:
// before the first move, among the moves (which are then undone), or during a sweep (the rest
// goes at the next start). The undoing itself always runs to its end. Empty: no calls.
using StepHook = std::function<bool()>;

// A folder inside `destination` into which an archive is unpacked before its entries are moved
// into place. Its name is reserved: Apply never places an entry of that name, nor one on any
// other name of ours (own_names.h). The destructor removes it with everything in it; what
// cannot be removed yet (on Windows, an old file still in use) goes at the next start, through
// RemoveStagingFolder. It and everything in it is a real folder or file of ours: a link or
// anything else in their places is removed, never followed.
class StagingFolder {
 public:
  // An archive that a stopped run left half in place is taken back out first
  // (RemoveStagingFolder). `onStep` is called throughout, also by Apply and the destructor.
  // `ownFiles`: the full paths of the files of the program that no entry may write (the list,
  // the record and so on).
  explicit StagingFolder(std::filesystem::path destination, StepHook onStep = nullptr,
                         std::vector<std::filesystem::path> ownFiles = {});
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The folder the entries are unpacked into.
  const std::filesystem::path& Entries() const { return entries_; }

  // Moves every unpacked entry to the same place below the destination: folders are made,
  // files moved over the old ones (keeping their permission bits; a link's file is replaced,
  // not the link), links moved as they are. All or nothing: when one entry cannot be placed,
  // everything placed so far is put back and the result is false. The moves are journaled, so
  // that a run stopped among them is put back at the next start. False, with nothing moved,
  // while an earlier archive could not be put back yet, or when the step hook asked to stop.
  bool Apply();

  // A file Apply put in place, relative to the destination, with its stamp as the move left it
  // (nothing when it could not be taken).
  struct PlacedFile {
    std::filesystem::path path;
    std::optional<FileStamp> stamp;
  };
  // After an Apply that succeeded: the files it put in place.
  const std::vector<PlacedFile>& Placed() const { return placed_; }
  // After an Apply that failed for it: the entry, relative to the destination, that would have
  // landed on a name of ours.
  const std::filesystem::path& Refused() const { return refused_; }

 private:
  // Calls the step hook; false when it asks to stop.
  bool Step() const { return !onStep_ || onStep_(); }

  StepHook onStep_;
  std::vector<std::filesystem::path> ownFiles_;
  std::filesystem::path refused_;
  std::vector<PlacedFile> placed_;
  std::filesystem::path destination_;
  std::filesystem::path root_;
  std::filesystem::path journal_;
  std::filesystem::path entries_;
  std::filesystem::path setAside_;
  // An earlier archive's journal is still waiting to be put back: the staging folder is its.
  bool held_ = false;
};

// Puts back what an archive applied by a stopped run had moved into place (as its journal in
// the staging folder records), then removes the staging folder that run left in `destination`.
// False, leaving the staging folder as it is for a later start, when something could not be put
// back. Without a whole journal, no old content kept aside is ever removed: each goes back
// where nothing has its name, and what cannot stays in the staging folder. `onStep` as for
// StagingFolder: a sweep it stops is finished at a later start.
bool RemoveStagingFolder(const std::filesystem::path& destination,
                         const StepHook& onStep = nullptr);

// Tests only: called after every change Apply makes to the destination, with the number of
// changes made so far (0 once the journal is written, before the first), so that a test can
// stop the process at each. An empty function: none.
void SetStagingChangeHookForTesting(std::function<void(int changesMade)> hook);

}  // namespace os

// The record of the moves that put an unpacked archive in place, kept in the staging folder
// while they are made. A run stopped among them (killed, or the machine switched off) leaves it
// behind, and the next start puts everything back as it was before the archive: an archive is
// in place whole or not at all, whenever the run ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace os {

// The part of `path` below `folder`, for a path made from it (by a folder listing, say); empty
// for any other. Taken from the text itself: lexically_relative takes a path in the \\?\ form
// for one without a root and finds nothing in common.
std::filesystem::path BelowFolder(const std::filesystem::path& folder,
                                  const std::filesystem::path& path);

// One move of an unpacked entry into place, or a folder made for the entries.
struct StagingStep {
  std::filesystem::path from;  // the unpacked entry; empty: make the folder `to`
  std::filesystem::path to;
  bool exists = false;   // something had the name `to`: its old content is kept until the end
  bool regular = false;  // and it was a file (not a link); not recorded
  bool file = false;     // the unpacked entry is a file (not a link); not recorded
};

// Where the old content that step `index` replaces is kept, in the folder `setAside`, until the
// whole archive is in place.
std::filesystem::path KeptOldContent(const std::filesystem::path& setAside, std::size_t index);

// Where the moves of one archive take place: the folder the entries go to, the staging folder
// they are unpacked in, and the folder old contents are kept in. The journal names each path
// below the folder it lies in, so that a game folder moved elsewhere between two runs is still
// put back.
struct StagingPlaces {
  std::filesystem::path destination;
  std::filesystem::path root;
  std::filesystem::path setAside;  // inside `root`
};

// Writes the journal of `steps` as `journal`, which nothing may have: complete, or not at all
// (it is written under another name and takes its own when whole). False when it cannot be.
bool WriteStagingJournal(const std::filesystem::path& journal, const StagingPlaces& places,
                         const std::vector<StagingStep>& steps);

// The steps a journal holds, with the folder old contents were kept in, its paths taken below
// `destination` and `root` again; nullopt when there is none or it cannot be read whole.
struct StagingJournal {
  std::filesystem::path setAside;
  std::vector<StagingStep> steps;
};
std::optional<StagingJournal> ReadStagingJournal(const std::filesystem::path& journal,
                                                 const std::filesystem::path& destination,
                                                 const std::filesystem::path& root);

// Undoes the first `begun` steps, the last first, from what the file system shows now: an old
// content kept aside takes its name again, a file moved in where there was none goes, a folder
// made goes when empty. A step never made, or undone already, is passed over, so that running
// it again after it was stopped does no harm. False when something could not be put back.
// `onStep`, when given, is called after every step undone (what it answers does not stop this:
// an archive is never left half put back by choice).
bool RollBackSteps(const std::filesystem::path& setAside, const std::vector<StagingStep>& steps,
                   std::size_t begun, const std::function<bool()>& onStep = nullptr);

}  // namespace os

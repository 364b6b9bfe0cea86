// The record of the moves that put an unpacked archive in place, kept in the staging folder
// while they are made. A run stopped among them (killed, or the machine switched off) leaves it
// behind, and the next start puts everything back as it was before the archive: an archive is
// in place whole or not at all, whenever the run ends.
//
// Anyone who may write the game folder may write the staging folder too, so a journal is
// trusted no further than its form: it names only paths below the folders it belongs to, each
// reached through real folders (never a link), it is sealed by the digest of its content, and
// it is read only when it is a regular file within kLongestStagingJournal. One that is not is
// never acted on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace os {

// A journal names two paths for each entry of one archive. 64 MiB holds more than 60 000
// entries at the longest paths Windows' plain form takes (260 UTF-16 units each), several
// times that at common lengths, and the 32-bit program reads it whole at once with ease. An
// archive whose journal would be longer is not applied; a longer file is no journal.
inline constexpr std::size_t kLongestStagingJournal = 64u << 20;

// The part of `path` below `folder`, for a path made from it (by a folder listing, say); empty
// for any other. Taken from the text itself: lexically_relative takes a path in the \\?\ form
// for one without a root and finds nothing in common.
std::filesystem::path BelowFolder(const std::filesystem::path& folder,
                                  const std::filesystem::path& path);

// Whether `relative` names a place below a folder by its text: not empty, no root, no "." or
// ".." part, nothing the platform reads as either (on Windows: a drive or stream colon, a name
// ending in a dot or a space).
bool StaysBelow(const std::filesystem::path& relative);

// Whether every folder on the way from `base` to `relative`'s last part is a real folder (not a
// link) as far as they exist, so that what is done at `base / relative` happens below `base`.
bool ReachedThroughRealFolders(const std::filesystem::path& base,
                               const std::filesystem::path& relative);

// One move of an unpacked entry into place, or a folder made for the entries.
struct StagingStep {
  std::filesystem::path from;  // the unpacked entry; empty: make the folder `to`
  std::filesystem::path to;
  bool exists = false;   // something had the name `to`: its old content is kept until the end
  bool regular = false;  // and it was a file (not a link); not recorded
  bool file = false;     // the unpacked entry is a file (not a link); not recorded
};

// Where the moves of one archive take place: the folder the entries go to, the staging folder
// they are unpacked in, and the folder old contents are kept in. The journal names each path
// below the folder it lies in, so that a game folder moved elsewhere between two runs is still
// put back.
struct StagingPlaces {
  std::filesystem::path destination;
  std::filesystem::path root;
  std::filesystem::path setAside;  // inside `root`
};

// Where the old content at `to` (below the destination) is kept until the whole archive is in
// place: at the same path below the folder `setAside`, so that it can find its place again
// even without the journal.
std::filesystem::path KeptOldContent(const StagingPlaces& places, const std::filesystem::path& to);

// Writes the journal of `steps` as `journal`, which nothing may have: complete, or not at all
// (it is written under another name and takes its own when whole). False when it cannot be,
// also when a path lies outside its folder or the journal would pass kLongestStagingJournal.
// `onStep`, when given, is called between the parts of the work (the text of many steps, its
// writing and its flush); false from it ends the work, with no journal written.
bool WriteStagingJournal(const std::filesystem::path& journal, const StagingPlaces& places,
                         const std::vector<StagingStep>& steps,
                         const std::function<bool()>& onStep = nullptr);

// The steps a journal holds, with the folder old contents were kept in, its paths taken below
// `destination` and `root` again; nullopt when there is none, or it is not a whole, sealed
// journal of paths below those folders, reached through real folders.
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
bool RollBackSteps(const StagingPlaces& places, const std::vector<StagingStep>& steps,
                   std::size_t begun, const std::function<bool()>& onStep = nullptr);

// Without a journal to go by: every old content kept below `setAside` takes its name below the
// destination again where nothing has that name now; the rest stays where it is, never
// removed. Only paths reached through real folders are touched.
void PutBackKeptContents(const StagingPlaces& places);

// Where a file in use that must make way during the moves or their undoing is renamed to, in
// the staging folder (the next start removes it once it can).
std::filesystem::path InUseName(const StagingPlaces& places);

}  // namespace os

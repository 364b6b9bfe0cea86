// Tests a received archive through the unrar library the updater loads, without writing any
// entry: does it open, does every entry test good, does it ask for a password or for volumes
// it does not hold, do entry names try to leave the folder it is unpacked into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/list_review.h"

namespace kit {

struct ArchiveReport {
  enum class Outcome {
    Good,           // every entry tests good
    NoLibrary,      // the unrar library could not be loaded: not tested
    NotOpened,      // not an archive, or one the library cannot open
    Damaged,        // an entry or header fails its test
    Encrypted,      // the library asks for a password, which the updater never has
    VolumeMissing,  // an entry goes on in a volume the updater does not fetch beside it
  };
  Outcome result = Outcome::Good;
  int code = 0;               // the library's result code, for the failures
  std::size_t entries = 0;    // entries tested good
  std::string missingVolume;  // for VolumeMissing (UTF-8)
  // Absolute names, names with "..", and links that point outside, as "name -> target" (UTF-8).
  std::vector<std::string> escapingNames;
  // Entries on the updater's own files or names, for which the updater refuses the whole
  // archive (UTF-8).
  std::vector<std::string> ownNames;
  std::vector<std::string> names;  // of the entries read, in order (UTF-8)
};

// Opens the archive at `archivePath` as the updater's extractor does. Loads the library on
// first use and keeps it for the life of the program.
ArchiveReport TestArchive(const std::filesystem::path& archivePath);

// Why players could not unpack the archive, in words (UTF-8), one text per finding; none when
// it tests good or was not tested.
std::vector<std::string> ArchiveFailures(const ArchiveReport& report);

// What players' updaters make of the archive at `path` before they unpack anything of it: the
// walk of its block chain, then, when the walk passes, the library's test. The findings go to
// `notes` (a good test as an Ok note); the test's report when it was made.
std::optional<ArchiveReport> ReviewArchive(const std::filesystem::path& path,
                                           std::vector<Note>& notes);

}  // namespace kit

/*
 * Deletes from the server's copy, and from the destination when one is given, the files that none
 * of the lists it consults names. RunPrune gathers a set of folded names to keep from the last
 * published lists, the copy's own list and the one the destination serves, then picks the copy's
 * files outside that set. Without --yes it stops after printing them. With it, the destination is
 * cleared first and the copy second.
 */
#include "kit/prune_command.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/name_rules.h"
#include "kit/rclone.h"
#include "kit/server_copy.h"
#include "kit/server_path.h"
#include "list/list_renewal.h"
#include "util/ascii.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Names as a server on a file system that ignores letter case may take them: keeping a file
// another name matches only in case keeps too much, never too little.
std::string Folded(std::string_view name) { return util::AsciiLowered(name); }

// Names go in folded, so a lookup must fold too: a list naming Data/A.bin also keeps data/a.bin.
void KeepNamedBy(std::string_view listText, std::set<std::string>& keep) {
  for (const std::string& file : FilesNamedBy(listText)) keep.insert(Folded(file));
}

// Removes the folders `file` leaves empty, up to the copy itself.
void RemoveEmptyFolders(const fs::path& server, fs::path folder) {
  std::error_code error;
  // Removing a/b/c.bin tries a/b, then a, and stops at the first folder that still holds
  // something. The paths are compared as written, not on disk, so `folder` must be built from the
  // same `server` path for the climb to end there.
  while (!folder.empty() && folder != server && fs::is_empty(folder, error) && !error) {
    if (!fs::remove(folder, error)) return;
    folder = folder.parent_path();
  }
}

}  // namespace

int RunPrune(const PruneOptions& options) {
  const fs::path server = PathFromUtf8(options.server);
  std::error_code error;
  if (!fs::is_directory(server, error)) {
    WriteErr("updater-kit prune: --server " + options.server + ": no such folder\n");
    return 1;
  }
  const std::vector<std::string> lists = LastPublished(server, options.keep);
  // Past this check `lists` has at least one element, which front() and back() below rely on.
  if (lists.empty()) {
    WriteErr("updater-kit prune: no list was published from " + options.server +
             " with updater-kit publish, so nothing tells what players may still need: "
             "nothing removed\n");
    return 1;
  }
  // What players may still ask for: the files of the last lists published, of the copy's own
  // list (perhaps not published yet), of the list the destination serves, and the list.
  std::set<std::string> keep = {Folded(options.listPath)};
  for (const std::string& text : lists) KeepNamedBy(text, keep);
  const fs::path listFile = InServerCopy(server, options.listPath);
  if (fs::exists(listFile, error)) KeepNamedBy(ReadListFile(listFile), keep);
  const Rclone rclone(options.rclone);
  if (!options.destination.empty()) {
    if (const auto served = rclone.Read(AtDestination(options.destination, options.listPath)))
      KeepNamedBy(*served, keep);
  }

  std::vector<std::string> removed;
  std::uintmax_t bytes = 0;
  for (const std::string& file : CopyFiles(server)) {
    if (keep.count(Folded(file)) != 0) continue;
    removed.push_back(file);
    const std::uintmax_t size = fs::file_size(InServerCopy(server, file), error);
    // file_size returns the largest uintmax_t on failure, so an unreadable size counts as 0
    // instead of spoiling the sum.
    bytes += error ? 0 : size;
  }
  const char* verb = options.yes ? "remove: " : "would remove: ";
  for (const std::string& file : removed) WriteOut(verb + file + "\n");
  // The front list is taken as the newest and the back one as the oldest; with a single list both
  // ends show the same version.
  const auto newest = list::HighestVersion(lists.front());
  const auto oldest = list::HighestVersion(lists.back());
  const std::string kept =
      "kept: what the last " + std::to_string(lists.size()) + " published lists name (versions " +
      (oldest ? std::to_string(*oldest) : "none") + " to " +
      (newest ? std::to_string(*newest) : "none") + "), and what the copy's list names";
  WriteOut(std::to_string(removed.size()) + " files, " + std::to_string(bytes) + " bytes; " + kept +
           "\n");
  if (!options.yes) {
    if (!removed.empty()) WriteOut("nothing was removed: run again with --yes to remove them\n");
    return 0;
  }
  if (removed.empty()) return 0;
  // The destination goes first because candidates are found by walking the copy: if the copy were
  // emptied and rclone then failed, no later run would find the files left at the destination.
  if (!options.destination.empty()) {
    ScratchFile names("prune");
    names.WriteNames(removed);
    if (const int status =
            rclone.Run({"delete", options.destination, "--files-from-raw", names.Utf8()});
        status != 0) {
      WriteErr("updater-kit prune: rclone could not remove them from " + options.destination +
               " (exit status " + std::to_string(status) +
               "): the copy keeps them, for a later prune\n");
      return 1;
    }
    WriteOut("removed from " + options.destination + "\n");
  }
  bool failed = false;
  for (const std::string& file : removed) {
    const fs::path path = InServerCopy(server, file);
    // remove also returns false for a file that is already gone, but sets no error then, so only a
    // real error counts as a failure. One failure does not stop the rest; it only makes the exit
    // status 1.
    if (!fs::remove(path, error) && error) {
      WriteErr("updater-kit prune: cannot remove " + PathToUtf8(path) + ": " + error.message() +
               "\n");
      failed = true;
      continue;
    }
    RemoveEmptyFolders(server, path.parent_path());
  }
  WriteOut("removed from " + options.server + "\n");
  return failed ? 1 : 0;
}

}  // namespace kit

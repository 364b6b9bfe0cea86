#include "kit/publish_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/built_in_key.h"
#include "kit/chunk_publish.h"
#include "kit/console.h"
#include "kit/content_path.h"
#include "kit/list_file.h"
#include "kit/list_gate.h"
#include "kit/list_line_check.h"
#include "kit/list_publish.h"
#include "kit/list_review.h"
#include "kit/name_rules.h"
#include "kit/rclone.h"
#include "kit/server_copy.h"
#include "kit/server_path.h"
#include "list/list_renewal.h"
#include "os/file_digest.h"
#include "util/sha256_text.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

struct ListReview {
  std::vector<std::string> refusals;  // why the list may not be published (UTF-8)
  std::vector<std::string> named;     // the files its entries name, relative to the copy
  std::set<std::string> content;      // those of them named by their content's digest
};

// What players would refuse, and whether every file the list names is in the copy as the list
// names it.
ListReview ReviewForPublishing(const fs::path& server, const std::string& listPath,
                               const std::string& text) {
  ListReview review;
  if (const auto signature = SignatureNote(text, app::BuiltInListKey());
      signature && signature->verdict == Verdict::Fail) {
    review.refusals.push_back("signature: " + signature->text);
  }
  for (std::string& reason : ReasonsNotToSign(text, "")) review.refusals.push_back(reason);
  bool anyEntry = false;
  for (const ReviewedLine& line : ReviewList(text, "")) {
    const std::string where = "line " + std::to_string(line.number) + ": ";
    if (line.kind != list::ListLineKind::Entry) continue;
    anyEntry = true;
    const std::string file = ServerFileOf(line.url);
    if (NamesTheList(line.localName)) {
      if (PlainRelative(file) != listPath) {
        review.refusals.push_back(where + "the list line fetches the list from " + file +
                                  ", not from " + listPath + ": give --list-path " + file);
      }
      continue;
    }
    const std::optional<std::string> relative = PlainRelative(file);
    if (!relative) {
      review.refusals.push_back(where + "the path " + file +
                                " names no file inside the server's copy");
      continue;
    }
    const fs::path local = InServerCopy(server, *relative);
    std::error_code error;
    if (!fs::is_regular_file(local, error)) {
      review.refusals.push_back(where + "names " + *relative + ", which " + PathToUtf8(server) +
                                " does not hold: players would fail the line");
      continue;
    }
    if (line.sha256) {
      os::Sha256Hasher hasher;
      if (!os::HashFileInto(local, hasher, {})) {
        review.refusals.push_back(where + "cannot read " + PathToUtf8(local));
        continue;
      }
      const util::Sha256Digest digest = hasher.Finish();
      if (digest != *line.sha256) {
        review.refusals.push_back(where + *relative + " has sha256 " + util::Sha256Hex(digest) +
                                  ", the list names " + util::Sha256Hex(*line.sha256) +
                                  ": players would refuse it");
        continue;
      }
      if (IsContentPath(line.url, *line.sha256)) review.content.insert(*relative);
    }
    if (std::find(review.named.begin(), review.named.end(), *relative) == review.named.end())
      review.named.push_back(*relative);
  }
  if (!anyEntry) review.refusals.push_back("the list has no entry line: players refuse it");
  // A chunked copy the list names is content named by its digest like any other; a missing one
  // would cost every player a request for it before the plain file.
  for (const std::string& file : ChunkFilesNamedBy(text)) {
    std::error_code error;
    if (!fs::is_regular_file(InServerCopy(server, file), error)) {
      review.refusals.push_back("a \";chunks:\" line names " + file + ", which " +
                                PathToUtf8(server) + " does not hold: run updater-kit add again");
      continue;
    }
    review.content.insert(file);
    review.named.push_back(file);
  }
  return review;
}

std::string VersionText(const std::optional<std::int32_t>& version) {
  return version ? std::to_string(*version) : std::string("none");
}

// Sends `files` of the copy to the destination; false when rclone failed.
bool SendFiles(const Rclone& rclone, const PublishOptions& options,
               const std::vector<std::string>& files, bool keepExisting) {
  if (files.empty()) return true;
  ScratchFile names("content");
  names.WriteNames(files);
  std::vector<std::string> copy = {"copy", options.server, options.destination, "--files-from-raw",
                                   names.Utf8()};
  if (keepExisting) copy.push_back("--ignore-existing");
  if (options.dryRun) copy.push_back("--dry-run");
  if (const int status = rclone.Run(copy); status != 0) {
    WriteErr("updater-kit publish: rclone could not send the content (exit status " +
             std::to_string(status) + "): the list was not sent\n");
    return false;
  }
  return true;
}

}  // namespace

int RunPublish(const PublishOptions& options) {
  const fs::path server = PathFromUtf8(options.server);
  std::error_code error;
  if (!fs::is_directory(server, error)) {
    WriteErr("updater-kit publish: --server " + options.server + ": no such folder\n");
    return 1;
  }
  const Rclone rclone(options.rclone);
  const fs::path listFile = InServerCopy(server, options.listPath);
  const bool hasList = fs::exists(listFile, error);
  const std::string text = hasList ? ReadListFile(listFile) : std::string();
  const std::string listAt = AtDestination(options.destination, options.listPath);

  ListReview review;
  std::optional<std::string> published;
  if (hasList) {
    review = ReviewForPublishing(server, options.listPath, text);
    if (!review.refusals.empty()) {
      for (const std::string& refusal : review.refusals)
        WriteErr("updater-kit publish: " + options.listPath + ": " + refusal + "\n");
      WriteErr("updater-kit publish: refused: nothing was sent\n");
      return 1;
    }
    WriteOut("checked: " + options.listPath + " names " + std::to_string(review.named.size()) +
             " files, all in " + options.server + " as it names them\n");
    published = rclone.Read(listAt);
    const auto ours = list::HighestVersion(text);
    const auto theirs = published ? list::HighestVersion(*published) : std::nullopt;
    if (theirs && (!ours || *ours < *theirs)) {
      WriteErr("updater-kit publish: " + listAt + " is at version " + VersionText(theirs) +
               ", this list only at " + VersionText(ours) +
               ": players would refuse it as going back; refused, nothing was sent\n");
      return 1;
    }
  } else {
    WriteErr("updater-kit publish: note: " + PathToUtf8(listFile) +
             " does not exist: only the content is sent (--list-path names the list)\n");
  }

  // The content first: every file but the list, copied, never deleted, so that the files of
  // lists players are still running stay. Content named by its digest is never written over
  // at the destination: an edge may hold its bytes for good.
  std::vector<std::string> content, byDigest;
  for (const std::string& file : CopyFiles(server)) {
    if (hasList && file == options.listPath) continue;
    (review.content.count(file) != 0 ? byDigest : content).push_back(file);
  }
  if (!SendFiles(rclone, options, byDigest, true) || !SendFiles(rclone, options, content, false))
    return 1;
  WriteOut(std::string(options.dryRun ? "would send: " : "sent: ") +
           std::to_string(content.size() + byDigest.size()) + " files of " + options.server +
           " to " + options.destination +
           " (only added or changed ones move; nothing there is removed)\n");
  if (!hasList) return 0;

  const std::string step =
      "version " + VersionText(published ? list::HighestVersion(*published) : std::nullopt) +
      " -> " + VersionText(list::HighestVersion(text));
  if (options.dryRun) {
    WriteOut("would publish, last: " + listAt + " (" + step + ")\n");
    return 0;
  }
  // Whatever the transfer said, the destination must now hold every file the list names, as the
  // copy holds it, before players are given the list.
  ScratchFile namedFiles("named");
  namedFiles.WriteNames(review.named);
  if (const int status = rclone.Run({"check", "--one-way", options.server, options.destination,
                                     "--files-from-raw", namedFiles.Utf8()});
      status != 0) {
    WriteErr("updater-kit publish: " + options.destination +
             " does not hold every file the list names as " + options.server +
             " holds it (rclone check, exit status " + std::to_string(status) +
             "): the list was not sent (a file there that differs from the copy under a path "
             "named after its digest is never written over: remove it there by hand)\n");
    return 1;
  }
  WriteOut("checked: " + options.destination + " holds the " + std::to_string(review.named.size()) +
           " files the list names\n");
  if (published && *published == text) {
    RecordPublished(server, text);
    WriteOut("unchanged: " + listAt + " is this list already\n");
    return 0;
  }
  // The list goes up under a name of its own and then takes its place in one move, so that a
  // player never reads half a list.
  const std::string pending = listAt + ".publish~";
  if (const int status =
          rclone.Run({"copyto", "-q", "--ignore-times", PathToUtf8(listFile), pending});
      status != 0) {
    WriteErr("updater-kit publish: rclone could not send the list (exit status " +
             std::to_string(status) + "): players keep the published one\n");
    return 1;
  }
  if (const int status = rclone.Run({"moveto", "-q", pending, listAt}); status != 0) {
    WriteErr("updater-kit publish: rclone could not move " + pending + " to " + listAt +
             " (exit status " + std::to_string(status) + "): players keep the published one\n");
    return 1;
  }
  RecordPublished(server, text);
  WriteOut("published, last: " + listAt + " (" + step + ")\n");
  return 0;
}

}  // namespace kit

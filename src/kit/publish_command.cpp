#include "kit/publish_command.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/list_renewal.h"
#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/list_line_check.h"
#include "kit/list_publish.h"
#include "kit/list_review.h"
#include "kit/name_rules.h"
#include "kit/run_program.h"
#include "kit/server_path.h"
#include "os/file_digest.h"
#include "util/sha256_text.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// rclone's exit status when the source names no file or folder.
constexpr int kRcloneNotFound[] = {3, 4};

// A file of ours in the temporary folder, removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& what) {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("updater-kit-" + what + "-" + std::to_string(random()) + std::to_string(random()));
  }
  ~ScratchFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }
  std::string Utf8() const { return PathToUtf8(path_); }

  // Writes one name a line, as rclone's --files-from-raw reads them.
  void WriteNames(const std::vector<std::string>& names) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const std::string& name : names) out << name << '\n';
    out.close();
    if (!out) throw std::runtime_error("cannot write " + Utf8());
  }

 private:
  fs::path path_;
};

// A place at the destination: rclone's "remote:path" and local folders alike take "/" parts.
std::string AtDestination(const std::string& destination, const std::string& relative) {
  if (destination.empty()) return relative;
  const char last = destination.back();
  return destination + (last == '/' || last == ':' || last == '\\' ? "" : "/") + relative;
}

// A path of the server's copy the list may name: relative, without "." or ".." parts. A path
// beginning with "/" is the same file (the address then holds a doubled slash).
std::optional<std::string> PlainRelative(std::string path) {
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty() || path.find('\\') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;
  return path;
}

struct ListReview {
  std::vector<std::string> refusals;  // why the list may not be published (UTF-8)
  std::vector<std::string> named;     // the files its entries name, relative to the copy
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
  std::set<std::string> seen;
  bool anyEntry = false;
  for (const ReviewedLine& line : ReviewList(text, "")) {
    const std::string where = "line " + std::to_string(line.number) + ": ";
    for (const Note& note : line.notes) {
      if (note.verdict == Verdict::Fail) review.refusals.push_back(where + note.text);
    }
    if (line.kind != app::ListLineKind::Entry) continue;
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
    }
    if (seen.insert(*relative).second) review.named.push_back(*relative);
  }
  if (!anyEntry) review.refusals.push_back("the list has no entry line: players refuse it");
  return review;
}

// Every regular file of the copy but the list, "/"-separated and relative to it.
std::vector<std::string> ContentFiles(const fs::path& server, const fs::path& listFile) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(server, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file() || fs::equivalent(it->path(), listFile, error)) continue;
    std::string relative = PathToUtf8(it->path().lexically_relative(server));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    files.push_back(relative);
  }
  if (error) throw std::runtime_error("cannot read the folder " + PathToUtf8(server));
  std::sort(files.begin(), files.end());
  return files;
}

class Rclone {
 public:
  explicit Rclone(const std::string& program) : program_(program) {}

  int Run(const std::vector<std::string>& arguments, bool quiet = false) const {
    const int status = RunProgram(program_, arguments, quiet);
    if (status < 0) {
      throw std::runtime_error("cannot start " + program_ +
                               " (install Debian's rclone, or name the program with --rclone)");
    }
    return status;
  }

 private:
  std::string program_;
};

// The list the destination serves now, or nothing when it has none.
std::optional<std::string> PublishedList(const Rclone& rclone, const std::string& destination,
                                         const std::string& listPath) {
  ScratchFile copy("published-list");
  const std::vector<std::string> fetch = {"copyto", "--retries", "1",
                                          AtDestination(destination, listPath), copy.Utf8()};
  // A destination without a list yet is the first publish, not worth rclone's complaint.
  int status = rclone.Run(fetch, true);
  if (std::find(std::begin(kRcloneNotFound), std::end(kRcloneNotFound), status) !=
      std::end(kRcloneNotFound))
    return std::nullopt;
  if (status != 0) {
    status = rclone.Run(fetch);  // once more, for rclone to say why
    if (status == 0) return ReadListFile(copy.path());
    throw std::runtime_error("cannot read " + AtDestination(destination, listPath) +
                             " (rclone exit status " + std::to_string(status) +
                             "): nothing was sent");
  }
  std::error_code error;
  if (!fs::exists(copy.path(), error)) return std::nullopt;
  return ReadListFile(copy.path());
}

std::string VersionText(const std::optional<std::int32_t>& version) {
  return version ? std::to_string(*version) : std::string("none");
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

  const ListReview review = ReviewForPublishing(server, options.listPath, text);
  if (hasList && !review.refusals.empty()) {
    for (const std::string& refusal : review.refusals)
      WriteErr("updater-kit publish: " + options.listPath + ": " + refusal + "\n");
    WriteErr("updater-kit publish: refused: nothing was sent\n");
    return 1;
  }
  std::optional<std::string> published;
  if (hasList) {
    WriteOut("checked: " + options.listPath + " names " + std::to_string(review.named.size()) +
             " files, all in " + options.server + " as it names them\n");
    published = PublishedList(rclone, options.destination, options.listPath);
    const auto ours = app::HighestVersion(text);
    const auto theirs = published ? app::HighestVersion(*published) : std::nullopt;
    if (theirs && (!ours || *ours < *theirs)) {
      WriteErr("updater-kit publish: " + AtDestination(options.destination, options.listPath) +
               " is at version " + VersionText(theirs) + ", this list only at " +
               VersionText(ours) +
               ": players would refuse it as going back; refused, nothing was sent\n");
      return 1;
    }
  } else {
    WriteErr("updater-kit publish: note: " + PathToUtf8(listFile) +
             " does not exist: only the content is sent (--list-path names the list)\n");
  }

  // The content first: every file but the list, copied, never deleted, so that the files of
  // lists players are still running stay.
  const std::vector<std::string> content = ContentFiles(server, listFile);
  ScratchFile contentNames("content");
  contentNames.WriteNames(content);
  std::vector<std::string> copy = {"copy", options.server, options.destination, "--files-from-raw",
                                   contentNames.Utf8()};
  if (options.dryRun) copy.push_back("--dry-run");
  if (const int status = rclone.Run(copy); status != 0) {
    WriteErr("updater-kit publish: rclone could not send the content (exit status " +
             std::to_string(status) + "): the list was not sent\n");
    return 1;
  }
  WriteOut(std::string(options.dryRun ? "would send: " : "sent: ") +
           std::to_string(content.size()) + " files of " + options.server + " to " +
           options.destination + " (only added or changed ones move; nothing there is removed)\n");
  if (!hasList) return 0;

  const std::string listAt = AtDestination(options.destination, options.listPath);
  const std::string step = "version " +
                           VersionText(published ? app::HighestVersion(*published) : std::nullopt) +
                           " -> " + VersionText(app::HighestVersion(text));
  if (options.dryRun) {
    WriteOut("would publish, last: " + listAt + " (" + step + ")\n");
    return 0;
  }
  if (published && *published == text) {
    WriteOut("unchanged: " + listAt + " is this list already\n");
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
             "): the list was not sent\n");
    return 1;
  }
  WriteOut("checked: " + options.destination + " holds the " + std::to_string(review.named.size()) +
           " files the list names\n");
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
  WriteOut("published, last: " + listAt + " (" + step + ")\n");
  return 0;
}

}  // namespace kit

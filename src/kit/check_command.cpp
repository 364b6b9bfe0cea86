#include "kit/check_command.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/list_renewal.h"
#include "app/texts.h"
#include "app/update_list.h"
#include "kit/check_report.h"
#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/list_line_check.h"
#include "kit/list_publish.h"
#include "kit/name_rules.h"
#include "kit/progress_bar.h"
#include "net/http_client.h"
#include "unrar/archive_chain.h"
#include "unrar/library_narrow_path.h"
#include "util/sha256_text.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// A fresh folder for received archives, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = base / ("updater-kit-" + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder in " + PathToUtf8(base));
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The name a received archive is tested under: the last part of its local name (both
// separators count), so that the library names the volumes it asks for as the updater's would,
// with "_" for every byte outside ASCII, which not every code page the library reads names in
// can hold.
std::string ScratchName(const std::string& localName) {
  const std::string shown = Shown(localName);
  const std::size_t slash = shown.find_last_of("/\\");
  std::string name = slash == std::string::npos ? shown : shown.substr(slash + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == ':') c = '_';
  }
  return name;
}

void NoteArchive(const ArchiveReport& archive, std::vector<Note>& notes) {
  using Outcome = ArchiveReport::Outcome;
  const std::string code = " (unrar code " + std::to_string(archive.Code) + ")";
  switch (archive.Result) {
    case Outcome::Good:
      notes.push_back({Verdict::Ok, "the archive tests good (" + std::to_string(archive.Entries) +
                                        (archive.Entries == 1 ? " entry)" : " entries)")});
      break;
    case Outcome::NoLibrary:
      notes.push_back({Verdict::Warn, "the archive was not tested: no unrar library found"});
      break;
    case Outcome::NotOpened:
      notes.push_back({Verdict::Fail, "not an archive the unrar library can open" + code +
                                          ": the updater unpacks nothing and marks it failed"});
      break;
    case Outcome::Damaged:
      notes.push_back({Verdict::Fail, "the archive is damaged: an entry fails its test after " +
                                          std::to_string(archive.Entries) + " good " +
                                          (archive.Entries == 1 ? "entry" : "entries") + code});
      break;
    case Outcome::Encrypted:
      notes.push_back({Verdict::Fail,
                       "the archive is encrypted: the updater has no password and unpacks "
                       "nothing of it"});
      break;
    case Outcome::VolumeMissing:
      notes.push_back(
          {Verdict::Fail,
           "the archive goes on in another volume" +
               (archive.MissingVolume.empty()
                    ? std::string()
                    : " (" + PathToUtf8(PathFromUtf8(archive.MissingVolume).filename()) + ")") +
               ", which the updater does not have beside it"});
      break;
  }
  if (!archive.EscapingNames.empty()) {
    std::string names;
    for (const std::string& name : archive.EscapingNames)
      names += (names.empty() ? "" : ", ") + name;
    notes.push_back(
        {Verdict::Fail, "entries try to leave the folder they are unpacked into: " + names});
  }
}

// Answers the updater takes, but that are seldom what the operator meant it to get.
void NoteAnswer(const FetchOutcome& fetch, std::vector<Note>& notes) {
  if (fetch.Status == 204 || fetch.Status == 205) {
    notes.push_back({Verdict::Warn, "the server answers " + std::to_string(fetch.Status) +
                                        (fetch.Status == 204 ? " No Content" : " Reset Content") +
                                        ": the updater stores what comes with it (" +
                                        std::to_string(fetch.Bytes) + " bytes) as the file"});
  } else if (fetch.Status != 200) {
    notes.push_back({Verdict::Warn, "the server answers " + std::to_string(fetch.Status) +
                                        ", not 200: the updater stores its body as the file"});
  }
  if (!fetch.ContentEncoding.empty()) {
    notes.push_back({Verdict::Warn,
                     "the server sends the file with Content-Encoding: " + fetch.ContentEncoding +
                         ": the updater stores it as it comes, still encoded"});
  }
}

// The walk of the archive's block chain, which the updater makes before it unpacks anything.
// True when the library's test is worth making.
bool NoteChain(const fs::path& archive, std::vector<Note>& notes) {
  const unrar::ArchiveChain chain = unrar::WalkArchiveFile(archive);
  if (chain.Result != unrar::ArchiveChain::Outcome::Broken) return true;
  notes.push_back({Verdict::Fail, "the archive is cut or damaged: " + chain.FaultText() +
                                      ": the updater unpacks nothing of it"});
  return false;
}

// A local name whose folder the game folder lacks cannot be created by the updater.
void NoteGameFolder(const fs::path& game, const ReviewedLine& line, std::vector<Note>& notes) {
  const std::string name = Shown(line.LocalName);
  if (LeavesGameFolder(name)) return;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash == std::string::npos) return;
  std::string folder = name.substr(0, slash);
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  if (!fs::is_directory(game / PathFromUtf8(folder))) {
    notes.push_back({Verdict::Fail, "the game folder has no folder " + folder +
                                        ": the updater cannot create the file"});
  }
}

// The list key players' updaters check with: --list-key, or the one the kit was built with.
std::optional<app::ListKey> ListKeyOf(const CheckOptions& options) {
  return options.ListKey.empty() ? app::BuiltInListKey() : app::ListKeyFromHex(options.ListKey);
}

void CheckEntry(net::TIdHTTP& client, ProgressBar& progress, const ScratchFolder& scratch,
                const CheckOptions& options, std::string_view list, LineResult& result) {
  const ReviewedLine& line = result.Line;
  if (!options.Game.empty()) NoteGameFolder(PathFromUtf8(options.Game), line, result.Outcome);

  const bool archive = app::IsArchiveName(line.LocalName);
  const bool listLine = NamesTheList(line.LocalName);
  std::optional<fs::path> keepIn;
  if (archive) keepIn = scratch.path() / ScratchName(line.LocalName);
  if (listLine) keepIn = scratch.path() / "served-list.txt";
  result.Fetch = Fetch(client, line.Url, keepIn, progress);
  const FetchOutcome& fetch = *result.Fetch;
  if (!fetch.Received) {
    result.Outcome.push_back({Verdict::Fail, "the updater marks it failed"});
    const bool nonAscii = std::any_of(line.Url.begin(), line.Url.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (fetch.Status == 404 && nonAscii) {
      result.Outcome.push_back(
          {Verdict::Fail,
           "the path is sent as %XX of its GBK bytes; for a file stored under a UTF-8 name the "
           "path field needs %XX of its UTF-8 bytes (updater-kit add writes it so)"});
    }
    return;
  }
  NoteAnswer(fetch, result.Outcome);
  if (listLine) {
    NoteServedList(ReadListFile(*keepIn), list, ListKeyOf(options), result.Outcome);
    std::error_code ignored;
    fs::remove(*keepIn, ignored);
  } else if (fetch.Bytes == 0 && !archive) {
    result.Outcome.push_back({Verdict::Warn, "the file is empty"});
  }
  if (line.Sha256) {
    if (*line.Sha256 == fetch.Sha256) {
      result.Outcome.push_back({Verdict::Ok, "sha256 matches"});
    } else {
      result.Outcome.push_back(
          {Verdict::Fail, "sha256 differs: received " + util::Sha256Hex(fetch.Sha256) +
                              ", the list names " + util::Sha256Hex(*line.Sha256) +
                              ": the updater refuses the file"});
    }
  }
  if (archive) {
    // Where the narrow code page cannot hold the temporary folder's path, the stand-in the
    // library is given may still name the file; if not, the open fails and says so.
    if (NoteChain(*keepIn, result.Outcome)) {
      bool direct = true;
      result.Archive = TestArchive(unrar::LibraryNarrowPath(*keepIn, false, direct));
      NoteArchive(*result.Archive, result.Outcome);
    }
    std::error_code ignored;
    fs::remove(*keepIn, ignored);
  }
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  const fs::path listPath = options.List.empty()
                                ? InGameFolder(PathFromUtf8(options.Game), texts::kUpdateListPath)
                                : PathFromUtf8(options.List);
  const std::string listName = PathToUtf8(listPath);
  if (!fs::exists(listPath)) {
    WriteErr("updater-kit check: " + listName +
             " does not exist: the updater would start the game without updating\n");
    return 1;
  }
  const std::string text = ReadListFile(listPath);
  // The list holds GBK; the address the updater is built with is ASCII in practice, and is
  // taken in GBK as the rest of its texts.
  const std::string base = Utf8ToGbkExactly(options.Base).value_or(options.Base);

  net::TIdHTTP client;  // one client for the whole list, as the updater's, cookies and all
  ProgressBar progress(!options.Json && ErrIsTerminal());
  ScratchFolder scratch;
  std::vector<LineResult> results;
  bool failed = false;
  if (const std::optional<Note> signature = SignatureNote(text, ListKeyOf(options))) {
    const std::string shown =
        std::string(VerdictName(signature->verdict)) +
        std::string(5 - std::string(VerdictName(signature->verdict)).size(), ' ') +
        "signature: " + signature->text + "\n";
    // The JSON report is one document on standard output; this goes beside it.
    if (options.Json) {
      WriteErr(shown);
    } else {
      WriteOut(shown);
    }
    failed = signature->verdict == Verdict::Fail;
  }
  for (ReviewedLine& line : ReviewList(text, base)) {
    LineResult& result = results.emplace_back();
    result.Line = std::move(line);
    if (result.Line.Kind == app::ListLineKind::Entry)
      CheckEntry(client, progress, scratch, options, text, result);
    failed = failed || result.Overall() == Verdict::Fail;
    if (!options.Json) WriteOut(TextLine(result) + "\n");
  }
  if (options.Json) WriteOut(JsonReport(listName, base, results));
  if (!options.Json) {
    std::size_t counts[3] = {0, 0, 0};
    for (const LineResult& result : results) ++counts[static_cast<int>(result.Overall())];
    WriteErr(std::to_string(results.size()) + " lines: " + std::to_string(counts[0]) + " OK, " +
             std::to_string(counts[1]) + " WARN, " + std::to_string(counts[2]) + " FAIL\n");
  }
  return failed ? 1 : 0;
}

}  // namespace kit

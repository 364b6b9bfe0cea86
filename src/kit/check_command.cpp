#include "kit/check_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <system_error>

#include "app/built_in_key.h"
#include "app/mirrors.h"
#include "app/paths.h"
#include "app/receive_block.h"
#include "app/update_settings.h"
#include "kit/check_report.h"
#include "kit/chunk_check.h"
#include "kit/chunk_cost.h"
#include "kit/chunk_publish.h"
#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/list_line_check.h"
#include "kit/list_publish.h"
#include "kit/name_rules.h"
#include "kit/player_cost.h"
#include "kit/progress_bar.h"
#include "kit/server_copy.h"
#include "kit/server_path.h"
#include "list/list_chunks.h"
#include "list/list_signature.h"
#include "list/update_list.h"
#include "net/http_client.h"
#include "os/path_forms.h"
#include "util/ascii.h"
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

// Answers the updater takes, but that are seldom what the operator meant it to get.
void NoteAnswer(const FetchOutcome& fetch, std::vector<Note>& notes) {
  if (fetch.status == 204 || fetch.status == 205) {
    notes.push_back({Verdict::Warn, "the server answers " + std::to_string(fetch.status) +
                                        (fetch.status == 204 ? " No Content" : " Reset Content") +
                                        ": the updater stores what comes with it (" +
                                        std::to_string(fetch.bytes) + " bytes) as the file"});
  } else if (fetch.status != 200) {
    notes.push_back({Verdict::Warn, "the server answers " + std::to_string(fetch.status) +
                                        ", not 200: the updater stores its body as the file"});
  }
}

// The updater writes a line's file at its local name in the game folder: every folder on the
// way must be there as a folder, and the name itself must not be a folder.
void NoteGameFolder(const fs::path& game, const ReviewedLine& line, std::vector<Note>& notes) {
  std::string name = Shown(line.localName);
  if (LeavesGameFolder(name)) return;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::string folder;
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       start = slash + 1, slash = name.find('/', start)) {
    const std::string part = name.substr(start, slash - start);
    if (part.empty() || part == ".") continue;
    folder += (folder.empty() ? "" : "/") + part;
    std::error_code error;
    const fs::file_status status = fs::status(game / PathFromUtf8(folder), error);
    if (fs::is_directory(status)) continue;
    notes.push_back({Verdict::Fail, fs::exists(status)
                                        ? folder + " in the game folder is a file, where the "
                                                   "name needs a folder: the updater cannot "
                                                   "create the file"
                                        : "the game folder has no folder " + folder +
                                              ": the updater cannot create the file"});
    return;
  }
  std::error_code error;
  if (fs::is_directory(game / PathFromUtf8(name), error)) {
    notes.push_back({Verdict::Fail, name + " in the game folder is a folder: the updater cannot "
                                           "put the file in its place and fails the line"});
  }
}

// The list key players' updaters check with: --list-key, or the one the kit was built with.
std::optional<list::ListKey> ListKeyOf(const CheckOptions& options) {
  return options.listKey.empty() ? app::BuiltInListKey() : list::ListKeyFromHex(options.listKey);
}

// Headers that make the body the updater saves something other than the file: it decodes no
// content coding, and an HTML page for a file that is not one is an error page or a listing.
void NoteHeaders(const FetchOutcome& fetch, const std::string& localName,
                 std::vector<Note>& notes) {
  const std::string coding = fetch.Header("Content-Encoding");
  if (!coding.empty() && util::AsciiLowered(coding) != "identity") {
    notes.push_back({Verdict::Fail, "the server sends Content-Encoding: " + coding +
                                        ": the updater does not decode it and saves the encoded "
                                        "bytes as the file"});
  }
  const std::string type = util::AsciiLowered(fetch.Header("Content-Type"));
  const std::string name = util::AsciiLowered(Shown(localName));
  const bool htmlName = name.ends_with(".html") || name.ends_with(".htm");
  if (type.rfind("text/html", 0) == 0 && !htmlName) {
    notes.push_back(
        {Verdict::Fail, "the server sends Content-Type: " + fetch.Header("Content-Type") +
                            " for a file that is not HTML: an error page or a "
                            "folder listing, which the updater saves as the file"});
  }
}

// The parts of an entry name, "/" or "\" between them.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// An archive whose entries all sit below one top folder that the game folder does not have at
// its top, while the folder is named like the game folder or holds folders the game folder has
// at its top: it was packed one level too high, and unpacks one level too deep.
void NoteTopFolder(const fs::path& game, const ArchiveReport& archive, std::vector<Note>& notes) {
  std::string top;
  std::set<std::string> inside;  // folders directly below the top one
  for (const std::string& entry : archive.names) {
    const std::vector<std::string> parts = NameParts(entry);
    if (parts.empty()) continue;
    if (parts.size() == 1) {
      // A file at the top, or the top folder's own entry.
      if (!top.empty() && parts[0] != top) return;
      top = parts[0];
      continue;
    }
    if (!top.empty() && parts[0] != top) return;
    top = parts[0];
    if (parts.size() > 2) inside.insert(parts[1]);
  }
  if (top.empty() || fs::is_directory(game / PathFromUtf8(top))) return;
  fs::path gamePath = fs::absolute(game).lexically_normal();
  if (!gamePath.has_filename()) gamePath = gamePath.parent_path();
  const std::string gameName = PathToUtf8(gamePath.filename());
  std::string known;
  for (const std::string& folder : inside) {
    if (fs::is_directory(game / PathFromUtf8(folder))) {
      known = folder;
      break;
    }
  }
  if (util::AsciiLowered(top) != util::AsciiLowered(gameName) && known.empty()) return;
  std::string text = "every entry sits below " + top +
                     "/, and the updater unpacks into the game "
                     "folder: the files land in " +
                     gameName + "/" + top + "/";
  if (!known.empty()) {
    text += known + "/..., while the game folder has " + known + " at its top";
  } else {
    text += "...";
  }
  notes.push_back({Verdict::Warn, text + " (pack the archive from inside the folder)"});
}

// The player's game folder of --game, as the updater's decisions see it.
struct PlayerFolder {
  GameFolderView view;
  update::RecordKeeper record;
  update::LaterArchives later;
};

void CheckEntry(net::TIdHTTP& client, ProgressBar& progress, const ScratchFolder& scratch,
                const CheckOptions& options, std::string_view list, std::string_view base,
                const std::set<util::Sha256Digest>& chunked, PlayerFolder* player,
                LineResult& result) {
  const ReviewedLine& line = result.line;
  if (!options.game.empty()) NoteGameFolder(PathFromUtf8(options.game), line, result.outcome);

  const bool archive = list::IsArchiveName(line.localName);
  const bool listLine = NamesTheList(line.localName);
  std::optional<fs::path> keepIn;
  if (archive && !options.quick) keepIn = scratch.path() / ScratchName(line.localName);
  // The list a list line brings is read whole even by a quick check: what it holds matters.
  if (listLine) keepIn = scratch.path() / "served-list.txt";
  result.fetch = Fetch(client, line.url, keepIn, progress, options.quick && !listLine);
  const FetchOutcome& fetch = *result.fetch;
  if (player) {
    const bool copied = line.sha256 && chunked.count(*line.sha256) != 0;
    result.cost =
        CostFor(player->view, player->record, player->later, line, copied, fetch, result.outcome);
    // A content with a copy goes the chunked way: its cost is the updater's own plan for what
    // the folder holds, or, when the copy is of no use, the index and then the plain file.
    if (result.cost->fetches && copied) {
      const ChunkedCost copy = ChunkedCostFor(client, progress, scratch.path(), base, *line.sha256,
                                              player->view.FileOf(line.localName));
      if (copy.planned) {
        result.cost->bytes = copy.bytes;
        result.cost->known = true;
        result.outcome.push_back(
            {Verdict::Ok, "by its chunked copy: " + std::to_string(copy.bytes) + " bytes in " +
                              std::to_string(copy.requests) + " requests, " +
                              std::to_string(copy.reused) + " bytes reused from the game folder"});
      } else {
        result.cost->bytes += copy.indexBytes;
        result.outcome.push_back({Verdict::Ok, "its chunked copy is of no use (" + copy.why +
                                                   "): the plain file, after the index"});
      }
    }
  }
  if (!fetch.received) {
    result.outcome.push_back({Verdict::Fail, "the updater marks it failed"});
    const bool nonAscii = std::any_of(line.url.begin(), line.url.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (fetch.status == 404 && nonAscii) {
      result.outcome.push_back(
          {Verdict::Fail,
           "the path is sent as %XX of its GBK bytes; for a file stored under a UTF-8 name the "
           "path field needs %XX of its UTF-8 bytes (updater-kit add writes it so)"});
    }
    return;
  }
  NoteAnswer(fetch, result.outcome);
  NoteHeaders(fetch, line.localName, result.outcome);
  if (!fetch.wholeBody) {
    result.outcome.push_back(
        {Verdict::Ok, "the body was not read (--quick): digest and archive not checked"});
    return;
  }
  if (listLine) {
    NoteServedList(ReadListFile(*keepIn), list, ListKeyOf(options), base, line.url, result.outcome);
    result.outcome.push_back(
        ListValidatorNote(client.ResponseValidator, client.ResponseValidatorIsTag, fetch.bytes));
    std::error_code ignored;
    fs::remove(*keepIn, ignored);
  } else if (fetch.bytes == 0 && !archive) {
    result.outcome.push_back({Verdict::Warn, "the file is empty"});
  }
  if (line.sha256) {
    if (*line.sha256 == fetch.sha256) {
      result.outcome.push_back({Verdict::Ok, "sha256 matches"});
    } else {
      result.outcome.push_back(
          {Verdict::Fail, "sha256 differs: received " + util::Sha256Hex(fetch.sha256) +
                              ", the list names " + util::Sha256Hex(*line.sha256) +
                              ": the updater refuses the file"});
    }
  }
  if (archive) {
    result.archive = ReviewArchive(*keepIn, result.outcome);
    if (result.archive && !options.game.empty())
      NoteTopFolder(PathFromUtf8(options.game), *result.archive, result.outcome);
    std::error_code ignored;
    fs::remove(*keepIn, ignored);
  }
}

// For a line whose local name an earlier line names with another digest: what the two cost every
// player at every start, as the server answered them.
void NoteMovedEachStart(const std::vector<LineResult>& results, LineResult& result) {
  const std::size_t other = result.line.otherDigestLine;
  if (other == 0 || other > results.size() || !result.fetch) return;
  const LineResult& earlier = results[other - 1];
  if (!earlier.fetch || !earlier.fetch->received || !result.fetch->received) return;
  const std::int64_t bytes = earlier.fetch->bytes + result.fetch->bytes;
  result.outcome.push_back(
      {Verdict::Fail, "every start moves " + std::to_string(bytes) + " bytes for it (line " +
                          std::to_string(other) + ": " + std::to_string(earlier.fetch->bytes) +
                          ", this line: " + std::to_string(result.fetch->bytes) + ")"});
}

// How each built-in mirror serves the lines a player's updater may ask of it: the lines whose
// bodies it checks, fetched at the mirror as the updater would when the update address fails.
// A mirror that fails a line is worth a warning, not a failure: players ask it only then.
std::vector<Note> MirrorNotes(net::TIdHTTP& client, ProgressBar& progress,
                              const CheckOptions& options, const std::string& base,
                              const std::vector<LineResult>& results) {
  std::vector<Note> notes;
  const bool signedLists = app::BuiltInListKey().has_value();
  for (const std::string& mirror : app::BuiltInAddresses().mirrors) {
    std::size_t lines = 0;
    std::vector<std::string> failures;
    for (const LineResult& result : results) {
      const ReviewedLine& line = result.line;
      if (line.kind != list::ListLineKind::Entry ||
          !app::MayUseMirrors(line.sha256.has_value(), NamesTheList(line.localName), signedLists))
        continue;
      const std::vector<std::string> addresses = app::AddressesOf(line.url, base, {mirror});
      if (addresses.size() < 2) continue;
      ++lines;
      const FetchOutcome fetch = Fetch(client, addresses[1], std::nullopt, progress, options.quick);
      std::string why;
      if (!fetch.received) {
        why = fetch.failure;
      } else if (line.sha256 && fetch.wholeBody && *line.sha256 != fetch.sha256) {
        why = "sha256 differs: received " + util::Sha256Hex(fetch.sha256);
      }
      if (!why.empty()) failures.push_back(Shown(line.localName) + ": " + why);
      // A mirror that gives no answer at all gives none for the next line either.
      if (!fetch.received && fetch.status == 0) {
        failures.back() += " (the rest not asked)";
        break;
      }
    }
    const std::string shown = "mirror " + Shown(mirror) + ": ";
    if (lines == 0) {
      notes.push_back({Verdict::Ok, shown + "no line may use it (only lines with a digest" +
                                        (signedLists ? ", and the list line," : "") +
                                        " are asked of mirrors)"});
    } else if (failures.empty()) {
      notes.push_back({Verdict::Ok, shown + std::to_string(lines) + " lines, each served" +
                                        (options.quick ? " (--quick: digests not checked)"
                                                       : " as the list names it")});
    } else {
      std::string text = shown + std::to_string(failures.size()) + " of " + std::to_string(lines) +
                         " lines fail there, for players whose update address fails them: ";
      for (std::size_t i = 0; i < failures.size(); ++i) text += (i > 0 ? "; " : "") + failures[i];
      notes.push_back({Verdict::Warn, text});
    }
  }
  return notes;
}

// The files below the server's copy that no entry's address names, as "/"-separated paths
// (UTF-8) relative to it.
std::vector<std::string> UnlistedFiles(const fs::path& server, const std::string& base,
                                       const std::vector<LineResult>& results) {
  std::set<std::string> listed;
  for (const LineResult& result : results) {
    const ReviewedLine& line = result.line;
    if (line.kind != list::ListLineKind::Entry || line.url.rfind(base, 0) != 0) continue;
    listed.insert(ServerFileOf(std::string_view(line.url).substr(base.size())));
  }
  std::vector<std::string> unlisted;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(server, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string relative = PathToUtf8(it->path().lexically_relative(server));
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    if (listed.count(relative) == 0 && !IsPublishedRecord(relative)) unlisted.push_back(relative);
  }
  if (error) throw std::runtime_error("cannot read the folder " + PathToUtf8(server));
  std::sort(unlisted.begin(), unlisted.end());
  return unlisted;
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  const fs::path listPath = options.list.empty()
                                ? InGameFolder(PathFromUtf8(options.game), paths::kUpdateListPath)
                                : PathFromUtf8(options.list);
  const std::string listName = PathToUtf8(listPath);
  if (!fs::exists(listPath)) {
    WriteErr("updater-kit check: " + listName +
             " does not exist: the updater would start the game without updating\n");
    return 1;
  }
  const std::string text = ReadListFile(listPath);
  // The list holds GBK; the address the updater is built with is ASCII in practice, and is
  // taken in GBK as the rest of its texts.
  const std::string builtIn = UpdateBaseUrl;
  const std::string base =
      options.base.empty() ? builtIn : Utf8ToGbkExactly(options.base).value_or(options.base);
  if (!options.server.empty() && !fs::is_directory(PathFromUtf8(options.server))) {
    WriteErr("updater-kit check: --server " + options.server + ": no such folder\n");
    return 1;
  }
  if (base != builtIn && !options.json) {
    WriteOut("NOTE this check asks " + Shown(base) +
             "; players' updaters ask the address built into them, " + Shown(builtIn) + "\n");
  }

  net::TIdHTTP client;  // one client for the whole list, as the updater's, cookies and all
  client.RecvBufferSize = app::kReceiveBlock;
  ProgressBar progress(!options.json && ErrIsTerminal());
  ScratchFolder scratch;
  std::vector<LineResult> results;
  bool failed = false;
  if (const std::optional<Note> signature = SignatureNote(text, ListKeyOf(options))) {
    const std::string shown =
        std::string(VerdictName(signature->verdict)) +
        std::string(5 - std::string(VerdictName(signature->verdict)).size(), ' ') +
        "signature: " + signature->text + "\n";
    // The JSON report is one document on standard output; this goes beside it.
    if (options.json) {
      WriteErr(shown);
    } else {
      WriteOut(shown);
    }
    failed = signature->verdict == Verdict::Fail;
  }
  const std::vector<ReviewedLine> lines = ReviewList(text, base);
  // The player's game folder, with the record of what the updater applied read as the updater
  // reads it.
  std::optional<PlayerFolder> player;
  if (!options.game.empty()) {
    player.emplace(PlayerFolder{GameFolderView(PathFromUtf8(options.game)),
                                update::RecordKeeper("", ""), nullptr});
    LoadPlayerRecord(PathFromUtf8(options.game), player->record);
  }
  // Each content with a chunked copy is checked once, with the first line that names it.
  const std::set<util::Sha256Digest> chunked = list::ChunkedDigestsOf(text);
  std::set<util::Sha256Digest> copiesChecked;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LineResult& result = results.emplace_back();
    result.line = lines[i];
    if (player) player->later = LaterArchivesOf(lines, i);
    if (result.line.kind == list::ListLineKind::Entry)
      CheckEntry(client, progress, scratch, options, text, base, chunked,
                 player ? &*player : nullptr, result);
    if (const auto& sha256 = result.line.sha256;
        result.line.kind == list::ListLineKind::Entry && options.game.empty() && sha256 &&
        chunked.count(*sha256) != 0 && copiesChecked.insert(*sha256).second) {
      for (Note& note :
           CheckChunkedCopy(client, progress, scratch.path(), base, *sha256, options.quick))
        result.outcome.push_back(std::move(note));
    }
    NoteMovedEachStart(results, result);
    failed = failed || result.Overall() == Verdict::Fail;
    if (!options.json) WriteOut(TextLine(result) + "\n");
  }
  for (const Note& note : MirrorNotes(client, progress, options, base, results)) {
    const std::string verdict = VerdictName(note.verdict);
    const std::string shown = verdict + std::string(5 - verdict.size(), ' ') + note.text + "\n";
    // As the signature's line: beside the JSON report, which is one document.
    if (options.json) {
      WriteErr(shown);
    } else {
      WriteOut(shown);
    }
  }
  std::vector<std::string> unlisted;
  if (!options.server.empty())
    unlisted = UnlistedFiles(PathFromUtf8(options.server), base, results);
  for (const std::string& file : ChunkFilesNamedBy(text))
    unlisted.erase(std::remove(unlisted.begin(), unlisted.end(), file), unlisted.end());
  if (options.json) WriteOut(JsonReport(listName, base, builtIn, results, unlisted));
  if (!options.json) {
    for (const std::string& file : unlisted)
      WriteOut("WARN " + file + ": in the server's copy, but no line of the list names it\n");
    std::size_t counts[3] = {0, 0, 0};
    for (const LineResult& result : results) ++counts[static_cast<int>(result.Overall())];
    WriteErr(std::to_string(results.size()) + " lines: " + std::to_string(counts[0]) + " OK, " +
             std::to_string(counts[1]) + " WARN, " + std::to_string(counts[2]) + " FAIL" +
             (options.game.empty()
                  ? std::string()
                  : "; a player with that game folder moves " +
                        std::to_string(BytesToMove(results)) + " bytes" + UncountedText(results)) +
             (options.server.empty() ? std::string()
                                     : "; " + std::to_string(unlisted.size()) + " unlisted files") +
             "\n");
  }
  return failed ? 1 : 0;
}

}  // namespace kit

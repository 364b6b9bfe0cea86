#include "kit/add_command.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/update_settings.h"
#include "chunks/chunked_fetch.h"
#include "kit/archive_test.h"
#include "kit/chunk_publish.h"
#include "kit/console.h"
#include "kit/content_path.h"
#include "kit/list_commit.h"
#include "kit/list_file.h"
#include "kit/list_gate.h"
#include "kit/list_publish.h"
#include "kit/list_review.h"
#include "kit/name_rules.h"
#include "kit/progress_bar.h"
#include "list/list_renewal.h"
#include "list/update_list.h"
#include "os/file_digest.h"
#include "os/path_forms.h"
#include "os/sha256.h"
#include "util/percent_encoding.h"
#include "util/sha256_text.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

struct PlannedFile {
  fs::path source;
  fs::path target;
  std::string nameGbk;
  std::string pathFieldGbk;  // ASCII
  util::Sha256Digest sha256{};
  std::string line;  // the list line that names it (GBK, without its line end)
  bool copy = true;  // false when the server's copy holds these very bytes already
};

// The local name of `file` below the game's top folder `root`: its path below it, "/" between
// the parts; nothing when the file is not below it.
std::optional<std::string> NameBelow(const fs::path& root, const fs::path& file) {
  std::error_code error;
  const fs::path top = fs::absolute(root, error).lexically_normal();
  const fs::path full = fs::absolute(file, error).lexically_normal();
  if (error) return std::nullopt;
  const fs::path relative = full.lexically_relative(top);
  if (relative.empty() || relative == ".") return std::nullopt;
  std::string name;
  for (const fs::path& part : relative) {
    const std::string text = PathToUtf8(part);
    if (text == "..") return std::nullopt;
    if (text.empty() || text == ".") continue;
    name += (name.empty() ? "" : "/") + text;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

// A name part the updater can carry in a list field, in GBK; refusals go to `refusals`.
std::optional<std::string> CarriedText(const std::string& utf8, const std::string& what,
                                       std::vector<std::string>& refusals) {
  if (utf8.find(',') != std::string::npos) {
    refusals.push_back(what + " holds a comma, which ends a field of the list");
    return std::nullopt;
  }
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) < 0x20) {
      refusals.push_back(what + " holds a control character");
      return std::nullopt;
    }
  }
  std::optional<std::string> gbk = Utf8ToGbkExactly(utf8);
  if (!gbk) refusals.push_back(what + " holds a letter that GBK cannot write");
  return gbk;
}

// The folder below the server's update folder, with "/" between its parts and none around.
std::string UnderFolder(const std::string& under, std::vector<std::string>& refusals) {
  std::string joined;
  std::string part;
  auto takePart = [&]() {
    if (part == "." || part == "..") {
      refusals.push_back("--under " + under + ": \".\" and \"..\" parts are not allowed");
    } else if (!part.empty()) {
      joined += (joined.empty() ? "" : "/") + part;
    }
    part.clear();
  };
  for (const char c : under) {
    if (c == '/' || c == '\\') {
      takePart();
    } else {
      part += c;
    }
  }
  takePart();
  return joined;
}

// The updater sends the path field as it stands, joined to its address. Servers take a path
// with anything but the unreserved characters written as %XX of its UTF-8 bytes, and find
// files stored under UTF-8 names that way, so the field carries that form.
bool KeptInAddressPath(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
         b == '.' || b == '_' || b == '~' || b == '/';
}

std::string AddressPath(const std::string& utf8) {
  return util::PercentEncode(utf8, KeptInAddressPath);
}

fs::path Below(const fs::path& folder, const std::string& slashedUtf8) {
  fs::path result = folder;
  std::size_t start = 0;
  while (start < slashedUtf8.size()) {
    std::size_t end = slashedUtf8.find('/', start);
    if (end == std::string::npos) end = slashedUtf8.size();
    result /= PathFromUtf8(slashedUtf8.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

util::Sha256Digest HashOf(const fs::path& file) {
  os::Sha256Hasher hasher;
  if (!os::HashFileInto(file, hasher, {}))
    throw std::runtime_error("cannot read " + PathToUtf8(file));
  return hasher.Finish();
}

// What the list already asks for: by path field, the first line naming it, its digest and its
// local name.
struct EarlierLines {
  struct Named {
    std::size_t line = 0;
    std::optional<util::Sha256Digest> sha256;
    std::string localName;  // GBK
  };
  std::map<std::string, Named> byPath;
};

EarlierLines EarlierLinesOf(std::string_view list) {
  EarlierLines earlier;
  list::ForEachListLine(list, "", [&](const list::ListLine& line) {
    if (line.kind != list::ListLineKind::Entry) return;
    earlier.byPath.try_emplace(
        line.pathField, EarlierLines::Named{line.number, line.sha256, std::string(line.nameField)});
  });
  return earlier;
}

// Copies `from` to `to` (through a file beside it, moved into place when complete) and gives
// the SHA-256 of what was copied. Copying a file onto itself only hashes it.
util::Sha256Digest CopyAndHash(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  const bool same = fs::exists(to) && fs::equivalent(from, to, ignored);
  std::ifstream in(from, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + PathToUtf8(from));
  fs::path partial = to;
  partial += ".part";
  std::ofstream out;
  if (!same) {
    out.open(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + PathToUtf8(partial));
  }
  os::Sha256Hasher hasher;
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    hasher.Update(block.data(), got);
    if (!same) out.write(block.data(), static_cast<std::streamsize>(got));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + PathToUtf8(from));
  if (!same) {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + PathToUtf8(partial));
    fs::rename(partial, to);
  }
  return hasher.Finish();
}

// A finding of the line review in add's words: what the updater would do, and what keeps it
// from doing so. Rules add has no words of its own for are said as check says them.
std::string AddWords(const LineFinding& finding, const list::ListLine& line,
                     std::string_view base) {
  const std::string room = std::to_string(list::kEntryFieldBytes);
  switch (finding.rule) {
    case LineRule::NameTooLong:
      return "the local name is " + std::to_string(finding.bytes) +
             " bytes in GBK; the updater keeps " + room;
    case LineRule::AddressTooLong:
      return "the address " + std::string(base) + line.pathField + " is " +
             std::to_string(finding.bytes) + " bytes (" + std::to_string(base.size()) +
             " of them the update address; a letter outside ASCII takes 6 to 12 as %XX); the "
             "updater keeps " +
             room;
    case LineRule::NotUnpacked:
      return "ends in \"" + finding.detail +
             "\", not \"rar\": the updater keeps it as it is, it does not unpack it";
    case LineRule::UnpackedWithoutDot:
      return "ends in \"rar\" without a dot: the updater unpacks it as an archive";
    default:
      return FindingText(finding, line);
  }
}

// Reviews `lineText`, the line add would write for `file` (local name `name`, UTF-8), as check
// reviews every line: what would fail players refuses the file, what they should know of is a
// warning. False when the file is refused.
bool ReviewAddedLine(const std::string& lineText, std::string_view base, const std::string& file,
                     const std::string& name, std::vector<std::string>& refusals,
                     std::vector<std::string>& warnings) {
  bool fit = true;
  list::ForEachListLine(lineText, base, [&](const list::ListLine& line) {
    if (line.kind != list::ListLineKind::Entry) {
      refusals.push_back(file + ": " + SkipReason(line));
      fit = false;
      return;
    }
    for (const LineFinding& finding : EntryFindings(line, base)) {
      const std::string words = AddWords(finding, line, base);
      if (finding.verdict == Verdict::Fail) {
        refusals.push_back(file + ": " + words);
        fit = false;
      } else {
        warnings.push_back(name + ": " + words);
      }
    }
  });
  return fit;
}

// Reviews the archive `source` as check does; false when players could not unpack it.
bool ReviewAddedArchive(const fs::path& source, const std::string& file, const std::string& name,
                        std::vector<std::string>& refusals, std::vector<std::string>& warnings) {
  std::vector<Note> notes;
  ReviewArchive(source, notes);
  bool fit = true;
  for (const Note& note : notes) {
    if (note.verdict == Verdict::Fail) {
      refusals.push_back(file + ": " + note.text);
      fit = false;
    } else if (note.verdict == Verdict::Warn) {
      warnings.push_back(name + ": " + note.text);
    }
  }
  return fit;
}

// What add makes of the command's files, the same for each of them.
struct AddPlanning {
  const AddOptions& options;
  fs::path root;                        // the game's top folder (--root), or empty
  fs::path server;                      // the server's copy (--server)
  std::string base;                     // the address players' updaters ask
  std::string under;                    // the folder below it (--under), "/" between its parts
  std::optional<std::string> underGbk;  // the same in GBK, when the updater can carry it
  EarlierLines earlier;                 // what the list already asks for
  std::int32_t version = 0;             // the version of the added lines
};

// The plan for one file of the command, or nothing when it is refused; `names` are the compared
// local names of the files planned so far.
std::optional<PlannedFile> PlanFile(const std::string& file, const AddPlanning& planning,
                                    std::set<std::string>& names,
                                    std::vector<std::string>& refusals,
                                    std::vector<std::string>& warnings) {
  const fs::path source = PathFromUtf8(file);
  std::error_code error;
  if (!fs::is_regular_file(source, error)) {
    refusals.push_back(file + ": not a file");
    return std::nullopt;
  }
  std::string name = PathToUtf8(source.filename());
  if (!planning.options.root.empty()) {
    const std::optional<std::string> below = NameBelow(planning.root, source);
    if (!below) {
      refusals.push_back(file + ": not below --root " + planning.options.root);
      return std::nullopt;
    }
    name = *below;
  }
  const std::optional<std::string> nameGbk = CarriedText(name, file, refusals);
  if (!nameGbk || !planning.underGbk) return std::nullopt;
  if (NamesTheList(*nameGbk)) {
    refusals.push_back(file + ": the local name " + name +
                       " is the updater's own list; --publish-list publishes the list");
    return std::nullopt;
  }
  if (!names.insert(ComparedName(name)).second) {
    refusals.push_back(file + ": a second file with the local name " + name);
    return std::nullopt;
  }
  PlannedFile plan;
  plan.source = source;
  plan.nameGbk = *nameGbk;
  plan.sha256 = HashOf(source);
  const std::string serverName = planning.options.fixedPath
                                     ? (planning.under.empty() ? name : planning.under + "/" + name)
                                     : ContentPath(planning.under, name, plan.sha256);
  plan.pathFieldGbk = AddressPath(serverName);
  plan.target = Below(planning.server, serverName);
  plan.line = std::to_string(planning.version) + "," + plan.pathFieldGbk + "," + plan.nameGbk +
              "," + util::Sha256Field(plan.sha256);
  // The line and the file face the review check makes, before anything is written.
  if (!ReviewAddedLine(plan.line, planning.base, file, name, refusals, warnings))
    return std::nullopt;
  if (list::IsArchiveName(plan.nameGbk) &&
      !ReviewAddedArchive(source, file, name, refusals, warnings)) {
    return std::nullopt;
  }
  // A file published again under the same server name must keep the content an earlier
  // line names by its digest, or that line fails on every player's machine from now on; the
  // line of the same local name is replaced, so its content may change (--fixed-path).
  const auto samePath = planning.earlier.byPath.find(plan.pathFieldGbk);
  if (samePath != planning.earlier.byPath.end() && samePath->second.sha256 &&
      *samePath->second.sha256 != plan.sha256 &&
      ComparedName(Shown(samePath->second.localName)) != ComparedName(name)) {
    refusals.push_back(file + ": line " + std::to_string(samePath->second.line) +
                       " of the list names " + serverName +
                       " with the digest of other content; publish the new file under "
                       "another --under folder");
    return std::nullopt;
  }
  // The bytes at a content path never change: what is there already stays.
  if (fs::exists(fs::symlink_status(plan.target, error))) {
    const bool same = fs::is_regular_file(plan.target, error) && HashOf(plan.target) == plan.sha256;
    if (!planning.options.fixedPath && !same) {
      refusals.push_back(file + ": the server's copy holds other bytes at " + serverName +
                         ", a path whose bytes must never change; remove what is there if no "
                         "list names it");
      return std::nullopt;
    }
    plan.copy = !same;
  }
  return plan;
}

}  // namespace

int RunAdd(const AddOptions& options) {
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;

  const fs::path listPath = PathFromUtf8(options.list);
  const fs::path server = PathFromUtf8(options.server);
  const ListWriteLock lock(listPath);
  // A step an earlier run could not finish (a kill between the list and its server copy) is
  // finished, or taken back, before the list is read.
  const std::optional<fs::path> serverList = PublishedListPath(options);
  if (FinishInterruptedCommit(listPath, serverList)) {
    WriteOut("published: " + PathToUtf8(*serverList) +
             ", the list an earlier add wrote and was stopped before it published\n");
  }
  std::string existing;
  if (fs::exists(listPath)) existing = ReadListFile(listPath);
  if (existing.find('\0') != std::string::npos) {
    refusals.push_back(options.list +
                       ": the list holds a NUL byte, where the updater stops reading it");
  }
  if (fs::exists(server) && !fs::is_directory(server))
    refusals.push_back("--server " + options.server + ": not a folder");
  const fs::path root = PathFromUtf8(options.root);
  if (!options.root.empty() && !fs::is_directory(root))
    refusals.push_back("--root " + options.root + ": not a folder");
  // The address players' updaters ask: the one given, or the one built into this kit's updater.
  const std::string base = options.base.empty() ? std::string(UpdateBaseUrl) : options.base;

  const std::string under = UnderFolder(options.under, refusals);
  // The folder goes into the address only, but in a form the updater can carry all the same.
  const std::optional<std::string> underGbk =
      CarriedText(under, "--under " + options.under, refusals);

  const EarlierLines earlier = EarlierLinesOf(existing);
  const std::optional<std::int32_t> highest = list::HighestVersion(existing);
  if (options.version && highest && *options.version < *highest) {
    warnings.push_back("version " + std::to_string(*options.version) + " is below " +
                       std::to_string(*highest) +
                       ", the highest in the list: players record the lower one when these "
                       "lines are the last");
  }

  const std::int32_t version = options.version ? *options.version : highest.value_or(0) + 1;
  const AddPlanning planning{options, root, server, base, under, underGbk, earlier, version};
  std::vector<PlannedFile> planned;
  std::set<std::string> names;
  for (const std::string& file : options.files) {
    if (std::optional<PlannedFile> plan = PlanFile(file, planning, names, refusals, warnings))
      planned.push_back(std::move(*plan));
  }

  // Players' updaters take the list's bytes as GBK, and lines added here are GBK: a list saved
  // as UTF-8 would hold both.
  if (LooksLikeUtf8(existing.substr(0, existing.find('\0'))))
    warnings.push_back(options.list +
                       " is UTF-8, not GBK: the updater reads its non-ASCII names as GBK; save it "
                       "as GBK");
  ListFinish finish(options, existing, refusals);

  // The whole new list, made before anything is written: it is refused whole when it is not fit
  // to be signed or published.
  std::vector<std::string> lines;
  for (const PlannedFile& plan : planned) lines.push_back(plan.line);
  // Large files get a chunked copy beside them, which the list names by the file's digest.
  std::set<util::Sha256Digest> chunked;
  for (const PlannedFile& plan : planned) {
    std::error_code error;
    if (WantsChunkedCopy(fs::file_size(plan.source, error)) && !error) chunked.insert(plan.sha256);
  }
  std::vector<DroppedLine> dropped;
  std::string text;
  if (refusals.empty()) {
    try {
      text = finish.Compose(WithChunksLines(ListWithLines(existing, lines, dropped), chunked));
    } catch (const std::runtime_error& error) {
      refusals.push_back(options.list + ": " + error.what());
    }
    if (refusals.empty() && finish.Guards()) {
      for (const std::string& reason : ReasonsNotToSign(text, base))
        refusals.push_back("the list would go to players with " + reason);
    }
  }
  if (!refusals.empty()) {
    for (const std::string& refusal : refusals)
      WriteErr("updater-kit add: refused: " + refusal + "\n");
    WriteErr("updater-kit add: nothing was written\n");
    return 1;
  }
  for (const std::string& warning : warnings)
    WriteErr("updater-kit add: warning: " + warning + "\n");

  // The files are in place before any list names them.
  for (const PlannedFile& plan : planned) {
    if (!plan.copy) continue;
    fs::create_directories(plan.target.parent_path());
    if (CopyAndHash(plan.source, plan.target) != plan.sha256)
      throw std::runtime_error(PathToUtf8(plan.source) +
                               " changed while it was added; the list was not written");
  }
  ProgressBar progress(ErrIsTerminal());
  std::set<util::Sha256Digest> copied;
  for (const PlannedFile& plan : planned) {
    if (chunked.count(plan.sha256) == 0 || !copied.insert(plan.sha256).second) continue;
    const ChunkedCopy copy = PublishChunkedCopy(server, plan.source, plan.sha256, progress);
    const auto percent = [&](std::uint64_t part) {
      return std::to_string(copy.fileSize == 0 ? 0 : (part * 1000 / copy.fileSize + 5) / 10) + "%";
    };
    WriteOut(std::string(copy.made ? "chunked copy: " : "chunked copy kept: ") +
             chunks::CopyPath(plan.sha256) + " " + std::to_string(copy.copySize) + " bytes (" +
             percent(copy.copySize) + " of " + Shown(plan.nameGbk) + ", " +
             std::to_string(copy.chunks) + " chunks, a dictionary of " +
             std::to_string(copy.dictionarySize) + " bytes), index " +
             std::to_string(copy.indexSize) + " bytes\n");
  }
  CommitList(listPath, text, finish.ServerCopy());
  for (const DroppedLine& line : dropped)
    WriteOut("replaced: line " + std::to_string(line.number) + ": " + Shown(line.text) + "\n");
  for (const std::string& line : lines) WriteOut("added: " + Shown(line) + "\n");
  // What the version means to players: the batch counts whole or not at all.
  const std::string shown = std::to_string(version);
  WriteOut("version " + shown + " is one batch: a player's Didazuz/ver.dat says " + shown +
           " only once every line of version " + shown + " and below has arrived\n");
  finish.Report(listPath);
  return 0;
}

}  // namespace kit

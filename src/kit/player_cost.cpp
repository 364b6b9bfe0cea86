/*
 * Works out what an updater run would do with one list line in a given game folder, and how many
 * bytes it would move for it. CostFor hands the line to update::DecideEntry together with a folder
 * view, the player's record and a walk over later archive lines, then turns the verdict and the
 * fetch outcome into a cost and a note. GameFolderView answers the decision's questions about
 * paths and hashes. LoadPlayerRecord fills the record, so it comes before CostFor.
 */
#include "kit/player_cost.h"

#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "app/paths.h"
#include "kit/name_rules.h"
#include "list/update_list.h"
#include "os/file_digest.h"

namespace kit {

namespace fs = std::filesystem;

std::optional<fs::path> GameFolderView::FileOf(const std::string& localName) const {
  std::string name = Shown(localName);
  // This has to come before the join below: an absolute name on the right of the path operator
  // would replace game_ altogether.
  if (LeavesGameFolder(name)) return std::nullopt;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return game_ / PathFromUtf8(name);
}

std::optional<std::uint64_t> GameFolderView::Read(const fs::path& path, os::Sha256Hasher& hasher,
                                                  std::uint64_t from) {
  return os::HashFileInto(
      path, hasher, [](std::uint64_t, std::uint64_t) { return true; }, from);
}

void LoadPlayerRecord(const fs::path& game, update::RecordKeeper& record) {
  // Without an exact GBK form of the path, `record` stays just as the caller passed it, so it must
  // come in empty to count as no record.
  if (const auto gbk = Utf8ToGbkExactly(PathToUtf8(game))) {
    record = update::RecordKeeper(*gbk + "/" + paths::kRecordPath, *gbk);
    record.Load();
  }
}

update::LaterArchives LaterArchivesOf(const std::vector<ReviewedLine>& lines, std::size_t index) {
  // The returned function holds `lines` by reference and `index` by value, so the vector must
  // outlive it. For the last line it visits nothing.
  return [&lines,
          index](const std::function<bool(const std::string&, const util::Sha256Digest&)>& visit) {
    for (std::size_t i = index + 1; i < lines.size(); ++i) {
      const ReviewedLine& line = lines[i];
      if (line.kind != list::ListLineKind::Entry || !line.sha256 ||
          !list::IsArchiveName(line.localName))
        continue;
      // A visitor that returns true ends the walk; false moves on to the next archive line.
      if (visit(line.localName, *line.sha256)) return;
    }
  };
}

PlayerCost CostFor(update::FolderView& folder, update::RecordKeeper& record,
                   const update::LaterArchives& later, const ReviewedLine& line, bool chunked,
                   const FetchOutcome& fetch, std::vector<Note>& notes) {
  PlayerCost cost;
  const update::Verdict verdict =
      update::DecideEntry({line.url, line.localName, line.sha256, chunked}, folder, record, later);
  cost.way = update::WayName(verdict.way);
  const auto none = [&](const std::string& text) {
    cost.fetches = false;
    notes.push_back({Verdict::Ok, "a player with this game folder " + text + ": no request"});
    return cost;
  };
  switch (verdict.way) {
    case update::Way::Current:
      return none("has it");
    case update::Way::Applied:
      return none("has it applied");
    case update::Way::ApplyAgain:
      return none("has it received, not applied, and applies it");
    case update::Way::LaterArchive:
      return none("has it as a later archive line put it in place");
    case update::Way::Received:
      return none("has it whole in a kept part, and puts it in place");
    case update::Way::Closed:
    case update::Way::Resume:
    case update::Way::Fetch:
    case update::Way::Chunks:
      break;
  }
  // A negative count becomes 0 before the cast, since -1 would turn into 18446744073709551615.
  std::uint64_t received = static_cast<std::uint64_t>(fetch.bytes > 0 ? fetch.bytes : 0);
  if (fetch.received && !fetch.wholeBody) {
    // A quick check read only the start of the body: the length the server declares is what
    // the player receives, and without one the total cannot hold the line.
    const std::string length = fetch.Header("Content-Length");
    std::uint64_t declared = 0;
    const auto [end, error] =
        std::from_chars(length.data(), length.data() + length.size(), declared);
    // The whole header must be one number: "1200" gives 1200, while "12x" stops at the x and, like
    // an empty or too large value, leaves the cost unknown.
    if (length.empty() || error != std::errc() || end != length.data() + length.size()) {
      cost.known = false;
      notes.push_back({Verdict::Ok,
                       "a player with this game folder fetches it; the server declares no "
                       "length, so --quick cannot count its bytes (a full check does)"});
      return cost;
    }
    received = declared;
  }
  if (fetch.received) cost.bytes = update::BytesMoved(verdict, received);
  notes.push_back(
      {Verdict::Ok, "a player with this game folder fetches it: " + std::to_string(cost.bytes) +
                        " bytes" + (verdict.held > 0 ? " (the rest of a kept part)" : "")});
  return cost;
}

}  // namespace kit

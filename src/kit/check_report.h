// The report of `updater-kit check`: one result per list line, printed as text or as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/archive_test.h"
#include "kit/fetch_probe.h"
#include "kit/list_review.h"

namespace kit {

// What a player's updater with the game folder given to the check would move for a line.
struct PlayerCost {
  bool fetches = true;      // false: the file is current, no request is made
  std::uint64_t bytes = 0;  // the body bytes it would receive (0 when the request fails)
  bool known = true;        // false: a quick check could not tell them (no length declared)
  std::string way;          // what the updater does with it (update::WayName)
};

struct LineResult {
  ReviewedLine line;
  std::optional<PlayerCost> cost;        // with --game, for an entry
  std::optional<FetchOutcome> fetch;     // for an entry whose request was made
  std::optional<ArchiveReport> archive;  // for an archive that arrived
  std::vector<Note> outcome;             // what the request, hash and archive test showed
  Verdict Overall() const;
};

// "WARN  maps.RAR: line 3, version 3, GET http://...: HTTP 200, 120 bytes, 0.01 s; ..."
std::string TextLine(const LineResult& result);

// A JSON string literal of UTF-8 text, quotes included: the piece every JSON report is made of.
std::string JsonString(std::string_view utf8);

// `unlisted`: files of the server's copy that no line names (UTF-8).
std::string JsonReport(const std::string& listUtf8, const std::string& baseUrl,
                       const std::string& builtInBaseUrl, const std::vector<LineResult>& results,
                       const std::vector<std::string>& unlisted);

// The body bytes all lines with a cost would move together.
std::uint64_t BytesToMove(const std::vector<LineResult>& results);

// The lines fetched whose bytes a quick check could not count.
std::size_t UncountedLines(const std::vector<LineResult>& results);

// For the summary: "" when every line is counted, else what the total leaves out.
std::string UncountedText(const std::vector<LineResult>& results);

}  // namespace kit

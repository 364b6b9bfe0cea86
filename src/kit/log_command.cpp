/*
 * Sums up the updater's run logs and tells how each player's last run went. RunLogSummary reads
 * each file once and hands its text to AddLog, which adds to sums over all logs, and to
 * AddPlayerLog, which collects runs by folder. PlayerStates comes after the last file, since one
 * player's runs may be spread over several files in any order. The results are then written either
 * as text or as one JSON document.
 */
#include "kit/log_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/run_log.h"
#include "kit/check_report.h"
#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/name_rules.h"

namespace kit {
namespace {

// What tells failures of one reason apart: the status, unrar's code, or the words of a
// time-out or a TLS refusal.
std::string PartOf(const app::RunLog::ReadLine& line, const std::string& reason) {
  // The order of cases is free, but a reason without a part gives an empty string. That is still
  // counted under its reason, and the table and the JSON leave it out, so the parts shown may add
  // up to less than the total.
  if (reason == "status") return "HTTP " + line.Field("status");
  if (reason == "archive" && !line.Field("unrar-code").empty())
    return "unrar code " + line.Field("unrar-code") + " " + line.Field("unrar-message");
  if (reason == "timeout" || reason == "tls" || reason == "connection" || reason == "local-file")
    return line.Field("detail");
  return {};
}

// Largest first, then by name.
std::vector<std::pair<std::string, std::size_t>> Ranked(
    const std::map<std::string, std::size_t>& counts) {
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  // The map hands its elements over in name order and a stable sort keeps that order among equals:
  // a 2, b 2, c 5 comes out as c, a, b. An unstable sort could shuffle the ties.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return ranked;
}

std::vector<std::pair<std::string, LogSummary::Count>> Ranked(
    const std::map<std::string, LogSummary::Count>& counts) {
  std::vector<std::pair<std::string, LogSummary::Count>> ranked(counts.begin(), counts.end());
  // Only the totals decide the order here; the parts are ranked separately where they are written.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second.total > b.second.total; });
  return ranked;
}

std::string Mebibytes(std::uint64_t bytes) {
  char text[32];
  // 1572864 bytes print as "1.5 MiB". Even the largest 64-bit count takes about 20 characters, so
  // the buffer suffices.
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

std::string CountTable(const std::map<std::string, LogSummary::Count>& counts) {
  // A first pass finds the longest name and the longest total, so the padding subtracted from them
  // below cannot go under zero.
  std::size_t width = 0, digits = 0;
  for (const auto& [name, count] : counts) {
    width = std::max(width, name.size());
    digits = std::max(digits, std::to_string(count.total).size());
  }
  std::string out;
  for (const auto& [name, count] : Ranked(counts)) {
    const std::string total = std::to_string(count.total);
    std::string row = "  " + name + std::string(width - name.size(), ' ') + " " +
                      std::string(digits - total.size(), ' ') + total;
    std::string parts;
    std::size_t shown = 0;
    for (const auto& [part, n] : Ranked(count.parts)) {
      if (part.empty()) continue;
      // At most three parts are named. A fourth one that is not empty writes ", ..." and ends the
      // row.
      if (++shown > 3) {
        parts += ", ...";
        break;
      }
      parts += (parts.empty() ? "" : ", ") + part + " x" + std::to_string(n);
    }
    out += row + (parts.empty() ? "" : "  (" + parts + ")") + "\n";
  }
  return out.empty() ? "  none\n" : out;
}

std::string RunsOf(const std::map<std::string, std::size_t>& counts) {
  std::string out;
  for (const auto& [name, n] : Ranked(counts))
    out += (out.empty() ? "" : ", ") + name + " (" + std::to_string(n) + ")";
  return out.empty() ? "none" : out;
}

std::string JsonCounts(const std::map<std::string, LogSummary::Count>& counts) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, count] : Ranked(counts)) {
    out += (first ? "" : ",") + JsonString(name) + ":{\"total\":" + std::to_string(count.total) +
           ",\"parts\":{";
    bool firstPart = true;
    for (const auto& [part, n] : Ranked(count.parts)) {
      // Empty parts are dropped as in the table, but here all the others are written, with no
      // limit of three.
      if (part.empty()) continue;
      out += (firstPart ? "" : ",") + JsonString(part) + ":" + std::to_string(n);
      firstPart = false;
    }
    out += "}}";
    first = false;
  }
  return out + "}";
}

std::string JsonRuns(const std::map<std::string, std::size_t>& counts) {
  std::string out = "{";
  // The opening brace alone makes the size 1, so a comma is added only once a pair has been
  // written.
  for (const auto& [name, n] : Ranked(counts))
    out += (out.size() > 1 ? "," : "") + JsonString(name) + ":" + std::to_string(n);
  return out + "}";
}

}  // namespace

void AddLog(std::string_view text, LogSummary& summary) {
  ++summary.files;
  // The state is local to the call, so a run is followed within one file only; an "end" before the
  // first "start" changes nothing.
  bool open = false;  // a run has started and not ended
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break is still read. `start` then passes the end of the text and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (raw.empty()) continue;
    const std::optional<app::RunLog::ReadLine> line = app::RunLog::Read(raw);
    if (!line) {
      ++summary.unreadable;
      continue;
    }
    if (line->event == "start") {
      // A start while another run is open means that the earlier run never wrote its end. The
      // events start, start, end count two runs, one of them without an end.
      if (open) ++summary.runsWithoutEnd;
      open = true;
      ++summary.runs;
      // Builds of one version with other list keys are other programs to support.
      const std::string key = line->Field("list-key");
      ++summary.programs[line->Field("program") +
                         (key.empty() || key == "none" ? "" : " list key " + key)];
      ++summary.bases[line->Field("base")];
    } else if (line->event == "end") {
      open = false;
    } else if (line->event == "entry") {
      // A line cut by a kill may still read as one, with its later fields missing.
      const std::string outcome = line->Field("outcome");
      // The test stands before any sum is touched, so a cut entry counts as unreadable and nowhere
      // else.
      if (line->Field("seconds").empty() || outcome.empty()) {
        ++summary.unreadable;
        continue;
      }
      // Bytes and mirrors are added before the outcome is looked at, so failed and stopped entries
      // count in them too. strtoull gives 0 for an empty field.
      summary.bytes += std::strtoull(line->Field("bytes").c_str(), nullptr, 10);
      if (const std::string mirror = line->Field("address"); !mirror.empty())
        ++summary.mirrors[mirror];
      if (outcome == "done") {
        ++summary.done;
        continue;
      }
      if (outcome == "stopped") {
        ++summary.stopped;
        continue;
      }
      // Every outcome other than "done" and "stopped" arrives here and counts as a failure.
      ++summary.failed;
      std::string reason = line->Field("reason");
      if (reason.empty()) reason = "other";
      LogSummary::Count& byReason = summary.byReason[reason];
      ++byReason.total;
      ++byReason.parts[PartOf(*line, reason)];
      // The same failure is counted a second time by local name, with the reasons as the parts, so
      // both tables have the same sum.
      LogSummary::Count& byName = summary.byName[line->Field("name")];
      ++byName.total;
      ++byName.parts[reason];
    }
  }
  // The last run in the text has no later start to reveal that it lacks an end.
  if (open) ++summary.runsWithoutEnd;
}

void AddPlayerLog(const std::string& folder, std::string_view text, PlayerRuns& runs) {
  // The lookup creates the folder's element even if the text holds no run, so that this player is
  // still listed, as one with no run in the logs.
  std::vector<PlayerRun>& player = runs[folder];
  PlayerRun* run = nullptr;  // entries before the first start belong to a run of another file
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::optional<app::RunLog::ReadLine> line =
        app::RunLog::Read(text.substr(start, end - start));
    start = end + 1;
    if (!line) continue;
    if (line->event == "start") {
      // Growing the vector may move its elements. `run` is taken anew at each growth, so it never
      // points at an old place.
      run = &player.emplace_back();
      run->start = line->time;
    } else if (run && line->event == "end") {
      // Only an "end" event sets the version. A version left empty is how the later steps
      // recognise a run that stopped early.
      run->version = line->Field("version");
    } else if (run && line->event == "entry" && line->Field("outcome") == "failed") {
      const std::string reason = line->Field("reason");
      run->failed.emplace_back(line->Field("name"), reason.empty() ? "other" : reason);
    }
  }
}

std::vector<PlayerState> PlayerStates(const PlayerRuns& runs) {
  std::vector<PlayerState> states;
  for (const auto& [folder, unordered] : runs) {
    PlayerState& state = states.emplace_back();
    state.folder = folder;
    // A copy is sorted, for the runs are const and the files may have been given newest first.
    // Runs with equal start times keep the order in which they were read.
    std::vector<PlayerRun> player = unordered;
    std::stable_sort(player.begin(), player.end(),
                     [](const PlayerRun& a, const PlayerRun& b) { return a.start < b.start; });
    if (player.empty()) continue;
    const PlayerRun& last = player.back();
    state.lastRun = last.start;
    state.version = last.version;
    for (const auto& [name, reason] : last.failed) {
      PlayerState::Failing failing{name, reason, last.start, 0};
      // Walks back from the last run for as long as the name failed. If it failed in runs 1, 3 and
      // 4 of four, the walk stops at run 2, with `since` at run 3 and a count of 2. The last run
      // always matches, so the count is at least 1. A run that has no failed entry for the name
      // ends the streak, whatever the cause.
      for (auto run = player.rbegin(); run != player.rend(); ++run) {
        const bool failedHere = std::any_of(run->failed.begin(), run->failed.end(),
                                            [&](const auto& f) { return f.first == name; });
        if (!failedHere) break;
        failing.since = run->start;
        ++failing.runs;
      }
      // A name that failed twice in the last run is listed once, with the reason of its first
      // failure.
      if (std::none_of(state.failing.begin(), state.failing.end(),
                       [&](const PlayerState::Failing& f) { return f.name == name; }))
        state.failing.push_back(failing);
    }
  }
  return states;
}

std::string PlayersText(const std::vector<PlayerState>& players) {
  std::string out = "players (by the folder of their logs):\n";
  for (const PlayerState& player : players) {
    out += "  " + player.folder + ": ";
    // An empty lastRun marks a folder whose logs held no start event, so there is neither a
    // version nor a failure to tell of.
    if (player.lastRun.empty()) {
      out += "no run in the logs\n";
      continue;
    }
    out += "last run " + player.lastRun + ", " +
           (player.version.empty() ? std::string("stopped before its end (killed?)")
                                   : "version " + player.version) +
           "; ";
    if (player.failing.empty()) {
      out += "no line failed\n";
      continue;
    }
    out += std::to_string(player.failing.size()) + " failed:";
    for (const PlayerState::Failing& failing : player.failing) {
      // Comparing addresses finds the first element without a counter. This works because the loop
      // takes its elements by reference, not as copies.
      out += (&failing == &player.failing.front() ? " " : ", ") + failing.name + " (" +
             failing.reason + ", since " + failing.since + ", " + std::to_string(failing.runs) +
             (failing.runs == 1 ? " run)" : " runs)");
    }
    out += "\n";
  }
  return out;
}

std::string PlayersJson(const std::vector<PlayerState>& players) {
  std::string out = "[";
  for (const PlayerState& player : players) {
    // Every player is written with all the fields. A folder without runs has empty strings and an
    // empty array, so a reader need not test for missing keys.
    out += std::string(out.size() > 1 ? "," : "") + "{\"folder\":" + JsonString(player.folder) +
           ",\"lastRun\":" + JsonString(player.lastRun) +
           ",\"version\":" + JsonString(player.version) + ",\"failing\":[";
    for (std::size_t i = 0; i < player.failing.size(); ++i) {
      const PlayerState::Failing& failing = player.failing[i];
      out += std::string(i == 0 ? "" : ",") + "{\"name\":" + JsonString(failing.name) +
             ",\"reason\":" + JsonString(failing.reason) +
             ",\"since\":" + JsonString(failing.since) +
             ",\"runs\":" + std::to_string(failing.runs) + "}";
    }
    out += "]}";
  }
  return out + "]";
}

std::string SummaryText(const LogSummary& summary) {
  std::string out = std::to_string(summary.runs) + " runs in " + std::to_string(summary.files) +
                    (summary.files == 1 ? " log" : " logs");
  if (summary.runsWithoutEnd > 0) {
    out += ", " + std::to_string(summary.runsWithoutEnd) +
           " without an end (the updater was killed or crashed)";
  }
  out += "\nentries: " + std::to_string(summary.done) + " done, " + std::to_string(summary.failed) +
         " failed, " + std::to_string(summary.stopped) + " stopped by the player's close\n";
  out += "bytes moved: " + std::to_string(summary.bytes) + " (" + Mebibytes(summary.bytes) + ")\n";
  out += "failed entries by reason:\n" + CountTable(summary.byReason);
  out += "failed entries by local name:\n" + CountTable(summary.byName);
  out += "programs: " + RunsOf(summary.programs) + "\n";
  out += "update addresses: " + RunsOf(summary.bases) + "\n";
  // Only where players reached for a mirror: the update address failed them.
  if (!summary.mirrors.empty())
    out += "entries asked of mirrors: " + RunsOf(summary.mirrors) + "\n";
  if (summary.unreadable > 0)
    out += std::to_string(summary.unreadable) + " lines were not events (cut by a kill?)\n";
  return out;
}

// RunLogSummary inserts the players before the last "}" of this text, so that brace must go on
// closing the outermost object.
std::string SummaryJson(const LogSummary& summary) {
  return "{\"logs\":" + std::to_string(summary.files) +
         ",\"runs\":" + std::to_string(summary.runs) +
         ",\"runsWithoutEnd\":" + std::to_string(summary.runsWithoutEnd) +
         ",\"entries\":{\"done\":" + std::to_string(summary.done) +
         ",\"failed\":" + std::to_string(summary.failed) +
         ",\"stopped\":" + std::to_string(summary.stopped) + "}" +
         ",\"bytes\":" + std::to_string(summary.bytes) +
         ",\"failedByReason\":" + JsonCounts(summary.byReason) +
         ",\"failedByName\":" + JsonCounts(summary.byName) +
         ",\"programs\":" + JsonRuns(summary.programs) + ",\"bases\":" + JsonRuns(summary.bases) +
         ",\"mirrors\":" + JsonRuns(summary.mirrors) +
         ",\"unreadableLines\":" + std::to_string(summary.unreadable) + "}\n";
}

int RunLogSummary(const LogOptions& options) {
  LogSummary summary;
  PlayerRuns runs;
  int status = 0;
  for (const std::string& file : options.files) {
    // The try stands inside the loop, so a file that cannot be read is reported and makes the exit
    // status 1, while the others are still summed. Reading comes before AddLog, so such a file is
    // not counted among the logs.
    try {
      const std::filesystem::path path = PathFromUtf8(file);
      const std::string text = ReadListFile(path);
      AddLog(text, summary);
      // A player's logs (update.log and update.log.1) lie in their game's Didazuz folder.
      std::string folder = PathToUtf8(path.parent_path());
      // A bare file name such as "update.log" has an empty parent path, so "." stands for the
      // current folder.
      AddPlayerLog(folder.empty() ? "." : folder, text, runs);
    } catch (const std::exception& error) {
      WriteErr(std::string("updater-kit log: ") + error.what() + "\n");
      status = 1;
    }
  }
  const std::vector<PlayerState> players = PlayerStates(runs);
  if (options.json) {
    // The array goes in just ahead of the closing brace: {"logs":1} followed by a line break
    // becomes {"logs":1,"players":[]} with the line break still at the end.
    std::string json = SummaryJson(summary);
    // One document: the players go in beside the sums.
    json.insert(json.rfind('}'), ",\"players\":" + PlayersJson(players));
    WriteOut(json);
  } else {
    WriteOut(SummaryText(summary) + PlayersText(players));
  }
  return status;
}

}  // namespace kit

// `updater-kit log`: what a pile of the updater's run logs says, summed up for support.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/options.h"

namespace kit {

struct LogSummary {
  std::size_t files = 0;
  std::size_t runs = 0;            // start lines
  std::size_t runsWithoutEnd = 0;  // runs stopped before their close work (killed, crashed)
  std::size_t done = 0, failed = 0, stopped = 0;
  std::uint64_t bytes = 0;     // moved, by every entry, done or not
  std::size_t unreadable = 0;  // lines that are no event (cut by a kill, say)
  // By reason: how many, and how often each particular (an HTTP status, a time-out...) came.
  struct Count {
    std::size_t total = 0;
    std::map<std::string, std::size_t> parts;
  };
  std::map<std::string, Count> byReason;
  std::map<std::string, Count> byName;  // failed entries by local name, parts by reason
  std::map<std::string, std::size_t> programs, bases;  // runs by program version, by address
  std::map<std::string, std::size_t> mirrors;  // entries a mirror was asked last for, by mirror
};

// Adds one log's text to the summary.
void AddLog(std::string_view text, LogSummary& summary);

// Where one player stands, from the runs in their logs (update.log and update.log.1 of one
// game folder): the last run, and each line that failed in it with the run since which it has
// failed at every run.
struct PlayerState {
  std::string folder;   // of the player's logs (UTF-8)
  std::string lastRun;  // the last run's start time, "" when the logs hold no run
  std::string version;  // what the last run wrote to the version file, "" when it has no end
  struct Failing {
    std::string name, reason;
    std::string since;     // the start time of the first run of those that all failed it
    std::size_t runs = 0;  // how many runs in a row, up to the last, failed it
  };
  std::vector<Failing> failing;
};

// One run as a player's log tells it.
struct PlayerRun {
  std::string start;    // its start time as written (they sort as times do)
  std::string version;  // what its end wrote, "" for a run without an end
  std::vector<std::pair<std::string, std::string>> failed;  // local name, reason
};
using PlayerRuns = std::map<std::string, std::vector<PlayerRun>>;  // by the logs' folder

// Adds the runs of one log's text to those of the player whose logs lie in `folder`.
void AddPlayerLog(const std::string& folder, std::string_view text, PlayerRuns& runs);

// The state of each player whose logs were added, by folder.
std::vector<PlayerState> PlayerStates(const PlayerRuns& runs);

std::string PlayersText(const std::vector<PlayerState>& players);
std::string PlayersJson(const std::vector<PlayerState>& players);

std::string SummaryText(const LogSummary& summary);
std::string SummaryJson(const LogSummary& summary);

// Reads every file, prints the summary; 0, or 1 when a file cannot be read.
int RunLogSummary(const LogOptions& options);

}  // namespace kit

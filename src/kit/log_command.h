// `updater-kit log`: what a pile of the updater's run logs says, summed up for support.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "kit/options.h"

namespace kit {

struct LogSummary {
  std::size_t Files = 0;
  std::size_t Runs = 0;            // start lines
  std::size_t RunsWithoutEnd = 0;  // runs stopped before their close work (killed, crashed)
  std::size_t Done = 0, Failed = 0, Stopped = 0;
  std::uint64_t Bytes = 0;     // moved, by every entry, done or not
  std::size_t Unreadable = 0;  // lines that are no event (cut by a kill, say)
  // By reason: how many, and how often each particular (an HTTP status, a time-out...) came.
  struct Count {
    std::size_t Total = 0;
    std::map<std::string, std::size_t> Parts;
  };
  std::map<std::string, Count> ByReason;
  std::map<std::string, Count> ByName;  // failed entries by local name, parts by reason
  std::map<std::string, std::size_t> Programs, Bases;  // runs by program version, by address
};

// Adds one log's text to the summary.
void AddLog(std::string_view text, LogSummary& summary);

std::string SummaryText(const LogSummary& summary);
std::string SummaryJson(const LogSummary& summary);

// Reads every file, prints the summary; 0, or 1 when a file cannot be read.
int RunLogSummary(const LogOptions& options);

}  // namespace kit

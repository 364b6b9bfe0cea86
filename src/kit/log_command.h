// `updater-kit log`: what a pile of the updater's run logs says, summed up for support.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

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
};

// Adds one log's text to the summary.
void AddLog(std::string_view text, LogSummary& summary);

std::string SummaryText(const LogSummary& summary);
std::string SummaryJson(const LogSummary& summary);

// Reads every file, prints the summary; 0, or 1 when a file cannot be read.
int RunLogSummary(const LogOptions& options);

}  // namespace kit

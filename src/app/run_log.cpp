#include "app/run_log.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "list/update_list.h"
#include "os/log_file.h"
#include "os/sha256.h"
#include "util/ascii.h"
#include "util/gbk.h"
#include "util/utf8.h"

namespace app {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The extractor's messages are Windows-1252; only 0x80..0x9F differ from Latin-1.
std::string Windows1252ToUtf8(std::string_view text) {
  static const char16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    util::AppendUtf8(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b), out);
  }
  return out;
}

std::string Value(std::string_view utf8) {
  bool quoted = utf8.empty();
  std::string inner;
  for (const char c : utf8) {
    if (c == ' ' || c == '"' || c == '\\' || c == '=') quoted = true;
    if (c == '"' || c == '\\') inner += '\\';
    // One event per line: no line end, no control character gets in.
    inner += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return quoted ? "\"" + inner + "\"" : inner;
}

std::string TimeText(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(at - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

const char* OutcomeName(EntryReport::Outcome outcome) {
  switch (outcome) {
    case EntryReport::Outcome::Done:
      return "done";
    case EntryReport::Outcome::Failed:
      return "failed";
    case EntryReport::Outcome::Stopped:
      return "stopped";
  }
  return "failed";
}

std::string ListDigest(std::string_view listText) {
  try {
    return os::Sha256HexOf(listText);
  } catch (...) {
    return {};  // logged without it
  }
}

}  // namespace

const char* ReasonName(FailureReason reason) {
  switch (reason) {
    case FailureReason::None:
      return "";
    case FailureReason::Status:
      return "status";
    case FailureReason::Redirect:
      return "redirect";
    case FailureReason::Digest:
      return "digest";
    case FailureReason::Tls:
      return "tls";
    case FailureReason::Timeout:
      return "timeout";
    case FailureReason::Connection:
      return "connection";
    case FailureReason::Response:
      return "response";
    case FailureReason::LocalFile:
      return "local-file";
    case FailureReason::Archive:
      return "archive";
    case FailureReason::List:
      return "list";
    case FailureReason::Closed:
      return "closed";
    case FailureReason::Other:
      return "other";
  }
  return "other";
}

std::string RunLog::Line(std::chrono::system_clock::time_point at, std::string_view event,
                         const Fields& fields) {
  std::string line = TimeText(at) + " " + std::string(event);
  for (const auto& [key, value] : fields) line += " " + key + "=" + Value(value);
  return line;
}

Fields RunLog::EntryFields(const EntryReport& report) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", report.seconds);
  Fields fields = {{"name", util::GbkToUtf8(report.localName)},
                   {"version", std::to_string(report.version)},
                   {"outcome", OutcomeName(report.result)}};
  if (report.reason != FailureReason::None)
    fields.emplace_back("reason", ReasonName(report.reason));
  if (report.status != 0) fields.emplace_back("status", std::to_string(report.status));
  fields.emplace_back("bytes", std::to_string(report.bytes));
  fields.emplace_back("seconds", seconds);
  fields.emplace_back("resumed", report.resumed ? "yes" : "no");
  // A line whose content has a copy: the way it went, what it took from what the player held,
  // and why the chunked way gave up when it did.
  if (report.way == "chunks" || !report.chunksFallback.empty()) {
    fields.emplace_back("way", report.way);
    fields.emplace_back("reused", std::to_string(report.reused));
  }
  if (!report.chunksFallback.empty())
    fields.emplace_back("chunks-fallback", util::GbkToUtf8(report.chunksFallback));
  if (!report.rangeRefused.empty())
    fields.emplace_back("range-refused", util::GbkToUtf8(report.rangeRefused));
  if (!report.address.empty()) fields.emplace_back("address", util::GbkToUtf8(report.address));
  if (report.expected) fields.emplace_back("expected", util::Sha256Hex(*report.expected));
  if (report.received) fields.emplace_back("received", util::Sha256Hex(*report.received));
  if (report.unrarCode) {
    fields.emplace_back("unrar-code", std::to_string(*report.unrarCode));
    fields.emplace_back("unrar-message", Windows1252ToUtf8(report.unrarMessage));
  }
  if (!report.contentEncoding.empty())
    fields.emplace_back("content-encoding", util::GbkToUtf8(report.contentEncoding));
  if (!report.contentType.empty())
    fields.emplace_back("content-type", util::GbkToUtf8(report.contentType));
  if (!report.detail.empty()) fields.emplace_back("detail", util::GbkToUtf8(report.detail));
  return fields;
}

void NoteServedForm(EntryReport& report,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  if (report.result != EntryReport::Outcome::Failed || report.status == 0) return;
  auto header = [&](std::string_view name) {
    for (const auto& [field, value] : headers) {
      if (util::EqualsNoCase(field, name)) return value;
    }
    return std::string();
  };
  std::string cause;
  const std::string coding = header("Content-Encoding");
  if (!coding.empty() && util::AsciiLowered(coding) != "identity") {
    report.contentEncoding = coding;
    cause = "the server sent it with Content-Encoding: " + coding +
            ", which the updater does not decode";
  }
  const std::string type = header("Content-Type");
  const std::string name = util::AsciiLowered(report.localName);
  const bool htmlName = name.ends_with(".html") || name.ends_with(".htm");
  if (util::AsciiLowered(type).rfind("text/html", 0) == 0 && !htmlName) {
    report.contentType = type;
    if (cause.empty()) {
      cause = "the server sent an HTML page (Content-Type: " + type +
              "), not the file: an error page or a folder listing";
    }
  }
  if (!cause.empty()) report.detail = cause + (report.detail.empty() ? "" : "; " + report.detail);
}

std::string RunLog::ReadLine::Field(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return {};
}

std::optional<RunLog::ReadLine> RunLog::Read(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ReadLine read;
  const std::size_t timeEnd = line.find(' ');
  if (timeEnd == std::string_view::npos || timeEnd != 20 || line[timeEnd - 1] != 'Z')
    return std::nullopt;
  read.time = std::string(line.substr(0, timeEnd));
  std::size_t i = timeEnd + 1;
  const std::size_t eventEnd = std::min(line.find(' ', i), line.size());
  read.event = std::string(line.substr(i, eventEnd - i));
  if (read.event.empty()) return std::nullopt;
  i = eventEnd;
  while (i < line.size()) {
    if (line[i++] != ' ') return std::nullopt;
    const std::size_t equals = line.find('=', i);
    if (equals == std::string_view::npos) return std::nullopt;
    std::string key(line.substr(i, equals - i));
    i = equals + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          value += line[++i];
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          value += line[i];
        }
      }
      if (!closed) return std::nullopt;
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      value = std::string(line.substr(i, end - i));
      i = end;
    }
    read.fields.emplace_back(std::move(key), std::move(value));
  }
  return read;
}

void RunLog::Write(std::string_view event, const Fields& fields) {
  try {
    log_.Append(Line(std::chrono::system_clock::now(), event, fields));
  } catch (...) {
    // A log that cannot be written (a read-only folder, a full disk) costs only itself.
  }
}

void RunLog::RunStarted(const ProgramBuild& program, std::string_view listText, std::size_t entries,
                        std::string_view listProblem) {
  const std::string digest = ListDigest(listText);
  const std::size_t lines = list::CountListLines(listText);
  Fields fields = {{"program", program.version},
                   {"base", util::GbkToUtf8(program.baseUrl)},
                   {"list-key", program.listKey.empty() ? std::string("none")
                                                        : util::AsciiLowered(program.listKey.substr(
                                                              0, kListKeyShownDigits))}};
  if (!program.mirrors.empty()) {
    std::string mirrors;
    for (const std::string& mirror : program.mirrors)
      mirrors += (mirrors.empty() ? "" : " ") + util::GbkToUtf8(mirror);
    fields.emplace_back("mirrors", mirrors);
  }
  if (listProblem.empty()) {
    fields.emplace_back("list-sha256", digest);
    fields.emplace_back("lines", std::to_string(lines));
    fields.emplace_back("entries", std::to_string(entries));
  } else {
    fields.emplace_back("list", util::GbkToUtf8(listProblem));
  }
  Write("start", fields);
}

RunLog::~RunLog() {
  if (endWaiting_) Write("end", *endWaiting_);
}

void RunLog::EntryFinished(const EntryReport& report) {
  Write("entry", EntryFields(report));
  entryOpen_ = false;
  if (endWaiting_) Write("end", *std::exchange(endWaiting_, std::nullopt));
}

void RunLog::ListRenewed(std::string_view url, std::string_view listText, std::size_t entries) {
  Write("renewed", {{"from", util::GbkToUtf8(url)},
                    {"list-sha256", ListDigest(listText)},
                    {"lines", std::to_string(list::CountListLines(listText))},
                    {"entries", std::to_string(entries)}});
}

void RunLog::FileRetired(std::string_view localName) {
  Write("retired", {{"name", util::GbkToUtf8(localName)}});
}

void RunLog::RunEnded(std::int32_t version, bool versionWritten, std::string_view versionFailure) {
  Fields fields = {{"version", std::to_string(version)},
                   {"version-file", versionWritten ? "written" : "not-written"}};
  if (!versionFailure.empty()) fields.emplace_back("detail", util::GbkToUtf8(versionFailure));
  fields.emplace_back("game", "started");
  if (entryOpen_) {
    endWaiting_ = std::move(fields);
    return;
  }
  Write("end", fields);
}

}  // namespace app

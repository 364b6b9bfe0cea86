// The run log: each run of the updater appends one line per event to Didazuz/update.log (UTF-8,
// LF), so that support can tell, long after the window closed, why a player's line failed. The
// log is bounded (see kRunLogLimit) and never holds a secret: no cookie, no body. Writing it
// never fails the run.
//
// A line is a time, an event and its fields, "key=value", a value in double quotes (with \" and
// \\) when it holds a blank, a quote, a backslash or an equals sign, or is empty:
//   2026-12-21T08:40:01Z start program=1.0.0 base=http://... list-key=<16 hex> list-sha256=<hex>
//       lines=3 entries=2
//   2026-12-21T08:40:02Z entry name=maps.rar version=3 outcome=done status=200 bytes=1234 ...
//   2026-12-21T08:40:03Z end version=3 game=started
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/log_file.h"
#include "util/sha256_text.h"

namespace app {

// The size past which a run, at its start, sets the log aside as update.log.1 and begins it
// afresh; within a run the log grows as it must, so that the run stays whole in one file.
inline constexpr std::uintmax_t kRunLogLimit = 1024 * 1024;

// Why an entry was not done, as the log names it (the `reason` field).
enum class FailureReason {
  None,
  Status,      // the server answered with a status outside 200..299
  Redirect,    // the server redirected; the updater follows no redirect
  Digest,      // the body is not the one the line's sha256 names
  Tls,         // TLS could not be set up, or the server's certificate was refused
  Timeout,     // a wait ran out; the detail says which
  Connection,  // the server unreachable, or the connection broken or cut short
  Response,    // a malformed address or response
  LocalFile,   // the local file could not be created, written or replaced (a full disk...)
  Archive,     // the archive could not be unpacked whole
  List,        // the list a list line brought was refused (its signature, its size...)
  Closed,      // the player closed the window during the entry
  Other,
};

// The word of a reason in the log: "status", "digest", "local-file"...; "" for None.
const char* ReasonName(FailureReason reason);

// What the start line names of the program that writes the log, so that support can tell apart
// builds of one version: its version, its update address (GBK), its list key (64 hex digits, ""
// for none) and its mirrors (GBK), as the build gave them.
struct ProgramBuild {
  std::string version;
  std::string baseUrl;
  std::string listKey;
  std::vector<std::string> mirrors;
};

// How many hex digits of the list key the start line gives: enough to tell keys apart, and
// what support compares with the start of the key `updater-kit keygen` printed.
inline constexpr std::size_t kListKeyShownDigits = 16;

// What became of one entry.
struct EntryReport {
  std::string localName;  // GBK, as the list has it
  std::int32_t version = 0;
  enum class Outcome { Done, Failed, Stopped } result = Outcome::Failed;
  FailureReason reason = FailureReason::None;
  std::string detail;        // the failure in the words of the part that met it (GBK)
  int status = 0;            // the HTTP status, 0 when no response head arrived
  std::uint64_t bytes = 0;   // body bytes received
  double seconds = 0;        // from the request to the end of the unpacking
  bool resumed = false;      // the transfer went on from an earlier partial file
  std::uint64_t reused = 0;  // bytes of the content taken from what the player had, not fetched
  std::string way;           // how the entry went: "current", "resume", "fetch"...
  // Why the chunked way gave up and the plain file was fetched; empty when it did not.
  std::string chunksFallback;
  // Why the answer to a request for the rest of a kept part was refused: the part was dropped
  // and the file asked for whole. Empty when no such answer came.
  std::string rangeRefused;
  std::string address;  // the mirror asked last, "" when that was the update address
  std::optional<util::Sha256Digest> expected;  // for a digest mismatch: what the line names
  std::optional<util::Sha256Digest> received;  // and what arrived
  std::optional<std::int32_t> unrarCode;       // for an archive: the library's result code
  std::string unrarMessage;                    // and the extractor's message (Windows-1252)
  // How the server sent the body, when it sent one that may explain a failure: a content
  // coding the updater does not decode, or an HTML page for a file that is none.
  std::string contentEncoding, contentType;
};

// For a failed entry whose request was answered with `headers`: notes a Content-Encoding (the
// updater stores and checks the encoded bytes) and an HTML page for a file whose name is not
// HTML (an error page or a folder listing answered with a 2xx), and puts that cause first in
// the detail, for a digest or a list refused is then only what followed from it.
void NoteServedForm(EntryReport& report,
                    const std::vector<std::pair<std::string, std::string>>& headers);

class RunLog {
 public:
  // `path` is GBK, relative to the working directory as the program's paths are.
  explicit RunLog(std::string path) : log_(std::move(path), kRunLogLimit) {}
  ~RunLog();  // writes an end still waiting for its entry
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // The list's text and its entries; `listProblem` says why there are none ("missing", or the
  // failure that the reading met), "" when the list was read.
  void RunStarted(const ProgramBuild& program, std::string_view listText, std::size_t entries,
                  std::string_view listProblem);
  // An entry is under way: an end that comes meanwhile (a close of the window during the
  // entry) waits for the entry's own line, so the log reads start, entries, end.
  void EntryBegun() { entryOpen_ = true; }
  void EntryFinished(const EntryReport& report);
  // The run goes on with the list that `url` (GBK) brought.
  void ListRenewed(std::string_view url, std::string_view listText, std::size_t entries);
  // A file the list retired was set aside under the retired ending.
  void FileRetired(std::string_view localName);
  // The close work's end: the version file written or not (and why), the game started.
  void RunEnded(std::int32_t version, bool versionWritten, std::string_view versionFailure);

  // The line of one event (without its line end): the time, the event and its fields.
  static std::string Line(std::chrono::system_clock::time_point at, std::string_view event,
                          const std::vector<std::pair<std::string, std::string>>& fields);
  static std::vector<std::pair<std::string, std::string>> EntryFields(const EntryReport& report);

  // One line read back: its time as written, its event and its fields; nothing for a line
  // that is not one (a line cut by a kill, say).
  struct ReadLine {
    std::string time;
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;
    // The value of a field, "" when the line has none of that name.
    std::string Field(std::string_view key) const;
  };
  static std::optional<ReadLine> Read(std::string_view line);

 private:
  void Write(std::string_view event,
             const std::vector<std::pair<std::string, std::string>>& fields);
  os::BoundedLog log_;  // open from the run's first line to the program's end
  bool entryOpen_ = false;
  std::optional<std::vector<std::pair<std::string, std::string>>> endWaiting_;
};

}  // namespace app

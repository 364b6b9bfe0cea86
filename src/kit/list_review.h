// What the updater makes of each line of an update list, and what in it an operator should
// look at, found from the list's text alone (no request is made here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/update_list.h"
#include "util/sha256_text.h"

namespace kit {

// How a finding counts: fine, worth a look, or broken for the players.
enum class Verdict { Ok, Warn, Fail };

const char* VerdictName(Verdict verdict);  // "OK", "WARN", "FAIL"

struct Note {
  Verdict verdict = Verdict::Ok;
  std::string text;  // UTF-8
};

// The worst verdict among the notes; Ok when there are none.
Verdict Worst(const std::vector<Note>& notes);

// The rules one entry line can break, each stated once: `check` notes them on the lines it
// reads, and `add` refuses or warns by them before it writes a line.
enum class LineRule {
  VersionNotNumber,     // the updater takes 0
  AddressTooLong,       // `bytes`: the address's length; the updater cuts it
  NameTooLong,          // `bytes`: the local name's length; the updater cuts it
  WindowsName,          // `detail`: the part Windows cannot create, and why
  LinuxName,            // `detail`: the part Linux cannot create, and why
  LeavesGameFolder,     // absolute, or a ".." part
  PathStartsWithSlash,  // the address holds a doubled slash
  PathNamesFolder,      // the path ends in a separator
  PathOuterBlank,       // a blank at either end of the path
  NameOuterBlank,       // a blank at either end of the local name
  NotUnpacked,          // ends in "rar" in another case: kept as it is
  UnpackedWithoutDot,   // ends in "rar" without a dot: unpacked
  DigestUnread,         // names a sha256 in a form the updater skips
};

struct LineFinding {
  LineRule rule = LineRule::VersionNotNumber;
  Verdict verdict = Verdict::Warn;
  std::size_t bytes = 0;
  std::string detail;  // UTF-8
};

// What the updater makes of an entry line, read with `baseUrl` as its built-in address.
std::vector<LineFinding> EntryFindings(const list::ListLine& line, std::string_view baseUrl);

// A finding in the words `check` notes it with (UTF-8).
std::string FindingText(const LineFinding& finding, const list::ListLine& line);

// Why the updater skips a line that is no entry (UTF-8).
std::string SkipReason(const list::ListLine& line);

struct ReviewedLine {
  std::size_t number = 0;
  list::ListLineKind kind = list::ListLineKind::Empty;
  std::string skipped;  // for a line the updater skips: why (UTF-8)
  // For an entry: what the updater takes from the line (GBK, as it holds them).
  std::int32_t version = 0;
  std::string url;        // the address as requested
  std::string localName;  // the local name as written
  std::optional<util::Sha256Digest> sha256;
  bool digestUnread = false;        // the line means to name a sha256, in a form the updater skips
  std::size_t otherDigestLine = 0;  // an earlier line of this local name with another sha256
  std::vector<Note> notes;
};

// Reads `text` exactly as the updater does, with `baseUrl` as its built-in address, and
// reviews every line. Findings that concern the whole text (a byte-order mark, UTF-8 text)
// are noted on the lines they change.
std::vector<ReviewedLine> ReviewList(std::string_view text, std::string_view baseUrl);

}  // namespace kit

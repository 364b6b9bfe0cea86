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

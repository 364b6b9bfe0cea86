// Reading the update list's text: which lines are entries, and what each entry holds. The window
// makes its list lines from this, and the operator's kit shows the same reading line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/sha256_text.h"
#include "util/short_string.h"

namespace list {

// The bytes an update list field keeps: an entry's address and its local name are cut there.
inline constexpr std::size_t kEntryFieldBytes = 250;

enum class ListLineKind {
  Entry,         // a line that becomes an entry
  Empty,         // nothing on the line
  Comment,       // the line starts with ';'
  MissingField,  // the version, the path or the local name is empty (or the line is too long)
};

struct ListLine {
  std::size_t number = 0;  // 1 for the first line of the text
  std::string_view text;   // the line as it stands, without its line end
  ListLineKind kind = ListLineKind::Empty;
  std::int32_t version = 0;  // set for an entry only
  // Set for an entry, and for a line with a missing field as far as the line has them.
  std::string versionField;  // the version field as it stands
  std::string pathField;     // the path field as it stands, uncut
  std::string nameField;     // the local name field as it stands, uncut
  // Set for an entry only.
  util::ShortString<kEntryFieldBytes> url;        // the base address and the path field, cut
  util::ShortString<kEntryFieldBytes> localName;  // the local name field, cut
  std::optional<util::Sha256Digest> sha256;       // a fourth field "sha256:<64 hex digits>"
};

// Calls `visit` for every line of `text` in order. Lines end at CR, LF or CR LF; the text ends
// at its first NUL.
void ForEachListLine(std::string_view text, std::string_view baseUrl,
                     const std::function<void(const ListLine&)>& visit);

// The number of lines ForEachListLine visits in `text`, of every kind.
std::size_t CountListLines(std::string_view text);

// Whether the updater unpacks a file of this local name: it ends in "rar", byte for byte and
// case-sensitively, with or without a dot before it.
bool IsArchiveName(std::string_view localName);

// The text of an entry's line in the window: the local name, then the version in brackets.
std::string EntryLineText(const ListLine& line);

}  // namespace list

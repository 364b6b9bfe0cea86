#include "list/update_list.h"

#include <string>
#include <string_view>
#include <vector>

#include "util/lines.h"
#include "util/text.h"

namespace list {

namespace {

// Calls `visit` with each of the list's lines: the text ends at its first NUL, and a line break
// at its very end starts no further line.
template <class Visit>
void ForEachLineOfList(std::string_view text, Visit&& visit) {
  text = text.substr(0, text.find('\0'));
  util::ForEachLine(text, [&](std::string_view line) {
    // Only the line after the last break starts at the end of the text.
    if (line.empty() && static_cast<std::size_t>(line.data() - text.data()) == text.size()) return;
    visit(line);
  });
}

}  // namespace

void ForEachListLine(std::string_view text, std::string_view baseUrl,
                     const std::function<void(const ListLine&)>& visit) {
  ListLine line;
  // The fields are views into the line; the texts that the line keeps are assigned from them,
  // so that their room is made once for the whole list rather than again for every line.
  std::string_view versionField, pathField, nameField, extraField, rest;
  std::string url;
  auto visitLine = [&](std::string_view lineText) {
    ++line.number;
    line.text = lineText;
    line.version = 0;
    line.versionField.clear();
    line.url = std::string_view();
    line.localName = std::string_view();
    line.pathField.clear();
    line.nameField.clear();
    line.sha256.reset();
    if (lineText.empty()) {
      line.kind = ListLineKind::Empty;
    } else if (lineText.front() == ';') {
      line.kind = ListLineKind::Comment;
    } else {
      util::SplitField(lineText, ",", versionField, rest);
      util::SplitField(rest, ",", pathField, rest);
      util::SplitField(rest, ",", nameField, rest);
      line.versionField.assign(versionField);
      line.pathField.assign(pathField);
      line.nameField.assign(nameField);
      if (versionField.empty() || pathField.empty() || nameField.empty()) {
        line.kind = ListLineKind::MissingField;
      } else {
        line.kind = ListLineKind::Entry;
        line.version = util::StrToIntOr(versionField, 0);
        url.assign(baseUrl).append(pathField);
        line.url = url;
        line.localName = nameField;
        // Anything else after the third field is ignored, as it always was.
        util::SplitField(rest, ",", extraField, rest);
        line.sha256 = util::ParseSha256Field(extraField);
      }
    }
    visit(line);
  };

  ForEachLineOfList(text, visitLine);
}

std::size_t CountListLines(std::string_view text) {
  std::size_t lines = 0;
  ForEachLineOfList(text, [&lines](std::string_view) { ++lines; });
  return lines;
}

bool IsArchiveName(std::string_view localName) {
  return localName.size() >= 3 && localName.substr(localName.size() - 3) == "rar";
}

std::string EntryLineText(const ListLine& line) {
  const std::string version = std::to_string(line.version);
  std::string text;
  text.reserve(line.localName.size() + version.size() + 2);  // one allocation per line
  return text.append(line.localName.view()).append("(").append(version).append(")");
}

}  // namespace list

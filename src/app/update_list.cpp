#include "app/update_list.h"

#include <string>
#include <string_view>
#include <vector>

#include "util/lines.h"
#include "util/text.h"

namespace app {

void ForEachListLine(std::string_view text, std::string_view baseUrl,
                     const std::function<void(const ListLine&)>& visit) {
  text = text.substr(0, text.find('\0'));
  ListLine line;
  std::string rest, extraField;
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
      util::SplitField(lineText, ",", line.versionField, rest);
      util::SplitField(rest, ",", line.pathField, rest);
      util::SplitField(rest, ",", line.nameField, rest);
      if (line.versionField.empty() || line.pathField.empty() || line.nameField.empty()) {
        line.kind = ListLineKind::MissingField;
      } else {
        line.kind = ListLineKind::Entry;
        line.version = util::StrToIntOr(line.versionField, 0);
        line.url = std::string(baseUrl) + line.pathField;
        line.localName = line.nameField;
        // Anything else after the third field is ignored, as it always was.
        util::SplitField(rest, ",", extraField, rest);
        line.sha256 = util::ParseSha256Field(extraField);
      }
    }
    visit(line);
  };

  std::vector<std::string_view> lines = util::SplitLines(text);
  if (lines.back().empty()) lines.pop_back();  // nothing after the last break: no further line
  for (const std::string_view lineText : lines) visitLine(lineText);
}

bool IsArchiveName(std::string_view localName) {
  return localName.size() >= 3 && localName.substr(localName.size() - 3) == "rar";
}

std::string EntryLineText(const ListLine& line) {
  return line.localName.str() + "(" + std::to_string(line.version) + ")";
}

}  // namespace app

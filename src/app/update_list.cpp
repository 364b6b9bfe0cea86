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
    ++line.Number;
    line.Text = lineText;
    line.Version = 0;
    line.VersionField.clear();
    line.Url = std::string_view();
    line.LocalName = std::string_view();
    line.PathField.clear();
    line.NameField.clear();
    line.Sha256.reset();
    if (lineText.empty()) {
      line.Kind = ListLineKind::Empty;
    } else if (lineText.front() == ';') {
      line.Kind = ListLineKind::Comment;
    } else {
      util::SplitField(lineText, ",", line.VersionField, rest);
      util::SplitField(rest, ",", line.PathField, rest);
      util::SplitField(rest, ",", line.NameField, rest);
      if (line.VersionField.empty() || line.PathField.empty() || line.NameField.empty()) {
        line.Kind = ListLineKind::MissingField;
      } else {
        line.Kind = ListLineKind::Entry;
        line.Version = util::StrToIntOr(line.VersionField, 0);
        line.Url = std::string(baseUrl) + line.PathField;
        line.LocalName = line.NameField;
        // Anything else after the third field is ignored, as it always was.
        util::SplitField(rest, ",", extraField, rest);
        line.Sha256 = util::ParseSha256Field(extraField);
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
  return line.LocalName.str() + "(" + std::to_string(line.Version) + ")";
}

}  // namespace app

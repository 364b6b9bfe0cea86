#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "app/texts.h"
#include "app/update_entry.h"
#include "app/update_settings.h"
#include "os/files.h"
#include "util/text.h"

namespace {

// Lines end at CR, LF or CR LF; the text ends at its first NUL.
std::vector<std::string_view> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

void TForm1::ReadUpdateList() {
  const std::string text = os::ReadSharedFile(texts::kUpdateListPath);
  for (std::string_view line : SplitLines(text)) {
    if (line.empty() || line.front() == ';') continue;

    std::string versionField, pathField, nameField, rest;
    util::SplitField(line, ",", versionField, rest);
    util::SplitField(rest, ",", pathField, rest);
    util::SplitField(rest, ",", nameField, rest);
    if (versionField.empty() || pathField.empty() || nameField.empty()) continue;

    auto entry = std::make_unique<TUpdateEntry>();
    entry->Version = util::StrToIntOr(versionField, 0);
    entry->Url = std::string(UpdateBaseUrl) + pathField;
    entry->LocalName = nameField;
    std::string lineText = entry->LocalName.str() + "(" + std::to_string(entry->Version) + ")";
    ListBox_ServerList->AddObject(std::move(lineText), std::move(entry));
  }
}

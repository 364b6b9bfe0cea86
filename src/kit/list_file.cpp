#include "kit/list_file.h"

#include <limits>
#include <set>
#include <stdexcept>
#include <system_error>

#include "kit/name_rules.h"
#include "list/update_list.h"
#include "os/files.h"
#include "util/lines.h"

namespace kit {

std::string ReadListFile(const std::filesystem::path& path) {
  // A FIFO, a device or a folder given by mistake is refused rather than read (a FIFO would
  // wait for a writer that never comes); the operator is told so in these words.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!error && !std::filesystem::is_regular_file(status)) {
    throw std::runtime_error(PathToUtf8(path) + " is not a file");
  }
  return os::ReadSharedFile(path, std::numeric_limits<std::size_t>::max(), PathToUtf8(path));
}

std::string ListWithLines(std::string_view existing, const std::vector<std::string>& added,
                          std::vector<DroppedLine>& dropped) {
  // The local name of an entry line, in the form that tells files apart; "" for other lines.
  auto nameOf = [](std::string_view line) {
    std::string name;
    list::ForEachListLine(line, "", [&name](const list::ListLine& parsed) {
      if (parsed.kind == list::ListLineKind::Entry) name = ComparedName(Shown(parsed.nameField));
    });
    return name;
  };
  std::set<std::string> addedNames;
  for (const std::string& line : added) addedNames.insert(nameOf(line));
  addedNames.erase("");

  std::vector<std::string_view> lines = util::SplitLines(existing);
  if (lines.back().empty()) lines.pop_back();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (addedNames.count(nameOf(lines[i])) != 0) {
      dropped.push_back({i + 1, std::string(lines[i])});
      continue;
    }
    text += std::string(lines[i]) + "\r\n";
  }
  for (const std::string& line : added) text += line + "\r\n";
  return text;
}

}  // namespace kit

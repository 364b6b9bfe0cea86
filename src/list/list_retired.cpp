#include "list/list_retired.h"

#include <algorithm>
#include <set>

#include "list/update_list.h"

namespace list {

std::string RetiredLine(std::string_view localName) {
  return std::string(kRetiredPrefix) + std::string(localName);
}

std::vector<std::string> RetiredNames(std::string_view text) {
  std::vector<std::string> retired;
  std::set<std::string, std::less<>> listed;
  ForEachListLine(text, "", [&](const ListLine& line) {
    if (line.kind == ListLineKind::Entry) {
      listed.insert(line.localName.str());
    } else if (line.kind == ListLineKind::Comment &&
               line.text.substr(0, kRetiredPrefix.size()) == kRetiredPrefix) {
      const std::string_view name =
          line.text.substr(kRetiredPrefix.size()).substr(0, kEntryFieldBytes);
      if (!name.empty()) retired.emplace_back(name);
    }
  });
  // A name listed again is the operator's to fetch, whatever an earlier retirement said.
  std::erase_if(retired, [&](const std::string& name) { return listed.contains(name); });
  std::sort(retired.begin(), retired.end());
  retired.erase(std::unique(retired.begin(), retired.end()), retired.end());
  return retired;
}

}  // namespace list

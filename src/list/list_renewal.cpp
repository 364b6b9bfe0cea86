#include "list/list_renewal.h"

#include "list/update_list.h"

namespace list {

std::optional<std::int32_t> HighestVersion(std::string_view text) {
  std::optional<std::int32_t> highest;
  ForEachListLine(text, "", [&highest](const ListLine& line) {
    if (line.kind != ListLineKind::Entry) return;
    if (!highest || line.version > *highest) highest = line.version;
  });
  return highest;
}

std::optional<std::string> RefusalOfFetchedList(std::string_view fetched, std::string_view running,
                                                const std::optional<ListKey>& key) {
  if (fetched.size() > kMaxListBytes) return "the list is larger than 64 MiB";
  if (key) {
    const SignatureCheck check = CheckSignature(fetched, *key);
    if (check != SignatureCheck::Valid) return SignatureCheckText(check);
  }
  const std::optional<std::int32_t> highest = HighestVersion(fetched);
  if (!highest) return "the list has no entry line";
  const std::optional<std::int32_t> runningHighest = HighestVersion(running);
  if (runningHighest && *highest < *runningHighest) {
    return "the list goes back to version " + std::to_string(*highest) + ", below " +
           std::to_string(*runningHighest) + " of the list being run";
  }
  return std::nullopt;
}

}  // namespace list

#include "app/update_entry.h"

#include <algorithm>
#include <new>

std::unique_ptr<TUpdateEntry> TUpdateEntry::Make(std::int32_t version, std::string_view url,
                                                 std::string_view localName,
                                                 const std::optional<util::Sha256Digest>& sha256) {
  url = url.substr(0, std::min(url.size(), list::kEntryFieldBytes));
  localName = localName.substr(0, std::min(localName.size(), list::kEntryFieldBytes));
  void* block = ::operator new(sizeof(TUpdateEntry) + url.size() + localName.size());
  auto* entry = new (block) TUpdateEntry(version, sha256, url.size(), localName.size());
  char* texts = reinterpret_cast<char*>(entry + 1);
  std::copy(url.begin(), url.end(), texts);
  std::copy(localName.begin(), localName.end(), texts + url.size());
  return std::unique_ptr<TUpdateEntry>(entry);
}

// What `updater-kit add` does to the list itself: with --publish-list it keeps the list line,
// the line whose local name is the updater's own list, as the list's first line and publishes
// the list on the server; with --key it signs the list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/list_key.h"
#include "kit/options.h"

namespace kit {

// Where the list is published when --list-path is not given.
inline constexpr char kDefaultListPath[] = "list/UpFileList.txt";

// The local name a list line gives: the updater's own list, relative to the game folder.
std::string ListLocalName();

// Whether a local name names the updater's list as the players' file systems compare names
// (both separators alike, "." parts dropped, letters in either case).
bool NamesTheList(std::string_view localName);

class ListFinish {
 public:
  // Checks what --publish-list and --key need before anything is written; each refusal goes to
  // `refusals`. `existing` is the list as it is now.
  ListFinish(const AddOptions& options, std::string_view existing,
             std::vector<std::string>& refusals);

  // After the new lines were appended to the list at `listPath`: the list line first (added
  // when missing), the signature line, the copy on the server. Writes what it did to the
  // console; throws std::runtime_error.
  void Apply(const std::filesystem::path& listPath);

 private:
  const AddOptions& options_;
  std::optional<SigningKey> key_;
  std::filesystem::path serverCopy_;
};

}  // namespace kit

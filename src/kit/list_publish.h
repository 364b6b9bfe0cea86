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

// Where `add` writes the list on the server: the server folder and --list-path; nothing without
// --publish-list or with a --list-path that ListFinish refuses.
std::optional<std::filesystem::path> PublishedListPath(const AddOptions& options);

class ListFinish {
 public:
  // Checks what --publish-list and --key need before anything is written; each refusal goes to
  // `refusals`. `existing` is the list as it is now.
  // `command` names the command in the warnings.
  ListFinish(const AddOptions& options, std::string_view existing,
             std::vector<std::string>& refusals, std::string_view command = "add");

  // The list's final text from `text` (the list with its new lines): the list line first
  // (added when missing), the signature line. Throws std::runtime_error.
  std::string Compose(std::string_view text);

  // Whether the list is signed or published, and so must pass ReasonsNotToSign first.
  bool Guards() const { return key_.has_value() || options_.publishList; }

  // Where the list is published on the server; nothing without --publish-list.
  std::optional<std::filesystem::path> ServerCopy() const;

  // After the list and its copy were written: says so on the console.
  void Report(const std::filesystem::path& listPath) const;

 private:
  const AddOptions& options_;
  std::string command_;
  std::optional<SigningKey> key_;
  std::filesystem::path serverCopy_;
  bool wasSigned_ = false;
  std::string listLine_;
};

}  // namespace kit

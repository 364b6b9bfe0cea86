// What a player's updater does with a line of the list, in the game folder `check --game` is
// given, and what it costs: the updater's own decisions (update/entry_decision.h), asked of a
// folder the kit looks at without changing it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "kit/check_report.h"
#include "kit/fetch_probe.h"
#include "kit/list_review.h"
#include "update/entry_decision.h"
#include "update/record_keeper.h"

namespace kit {

// A player's game folder as the updater started in it sees it: the lines' files below it, and
// archives unpacked into `destination` (the folder of the updater, which is the game folder).
class GameFolderView : public update::FolderView {
 public:
  explicit GameFolderView(std::filesystem::path game) : GameFolderView(game, game) {}
  GameFolderView(std::filesystem::path game, std::filesystem::path destination)
      : game_(std::move(game)), destination_(std::move(destination)) {}
  // Nothing for a name that leaves the game folder.
  std::optional<std::filesystem::path> FileOf(const std::string& localName) const override;
  std::filesystem::path Destination() const override { return destination_; }
  std::optional<std::uint64_t> Read(const std::filesystem::path& path, os::Sha256Hasher& hasher,
                                    std::uint64_t from) override;

 private:
  std::filesystem::path game_;
  std::filesystem::path destination_;
};

// The player's record of verified files in `game`, read as the updater reads it; an empty one
// when the folder's name has no GBK form.
void LoadPlayerRecord(const std::filesystem::path& game, update::RecordKeeper& record);

// The archive lines with a digest after the line at `index` of `lines`.
update::LaterArchives LaterArchivesOf(const std::vector<ReviewedLine>& lines, std::size_t index);

// What the updater does with the entry `line` in `folder` and the bytes it moves for it, the
// body being as `fetch` found it; its words go to `notes`. `chunked`: the list says the server
// holds a chunked copy of the line's content (the bytes are then the plain file's, which the
// copy's plan replaces).
PlayerCost CostFor(update::FolderView& folder, update::RecordKeeper& record,
                   const update::LaterArchives& later, const ReviewedLine& line, bool chunked,
                   const FetchOutcome& fetch, std::vector<Note>& notes);

}  // namespace kit

#include "update/retired_files.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "os/file_digest.h"
#include "os/file_stamp.h"
#include "os/files.h"
#include "os/path_forms.h"
#include "os/sibling_names.h"
#include "util/gbk.h"

namespace update {
namespace {

namespace fs = std::filesystem;

bool HoldsPlacedContent(const fs::path& path, const os::FileStamp& stamp,
                        const util::Sha256Digest& sha256) {
  os::Sha256Hasher hasher;
  const auto read =
      os::HashFileInto(path, hasher, [](std::uint64_t, std::uint64_t) { return true; });
  return read && *read == stamp.size && os::StampOf(path) == stamp && hasher.Finish() == sha256;
}

// Renames `path` to the first free retired name beside it; false when none is free or the
// rename fails (a file held open on Windows).
bool SetAside(const fs::path& path) {
  for (int number = 0; number < os::kNamesToTry; ++number) {
    const fs::path aside = os::SiblingName(path, os::kRetiredEnding, number);
    std::error_code error;
    if (fs::symlink_status(aside, error).type() != fs::file_type::not_found) continue;
    fs::rename(path, aside, error);
    return !error;
  }
  return false;
}

}  // namespace

std::vector<std::string> RetireFiles(RecordKeeper& keeper, const std::vector<std::string>& retired,
                                     const std::vector<std::string_view>& listedNames,
                                     const std::function<void(std::string_view shown)>& setAside) {
  std::vector<std::string> waiting;
  if (retired.empty()) return waiting;
  // A file another line of the record still holds as it stands (the same file by its number,
  // with the stamp recorded) is that line's: it stays.
  const app::VerifiedRecord& record = keeper.Record();
  const auto holders = record.Holders();
  const auto heldOnlyBy = [&](const os::FileStamp& stamp, const std::string& name) {
    const auto [first, last] = holders.equal_range(std::make_pair(stamp.volume, stamp.id));
    for (auto it = first; it != last; ++it) {
      if (it->second.name != name && it->second.stamp == stamp) return false;
    }
    return true;
  };
  // The files the list's lines name, by their number on their volume: a retired name may be
  // another spelling of a listed one ("./a.dat", another case on Windows). Looked up once, and
  // only when a file is about to go.
  std::optional<std::set<std::pair<std::uint64_t, std::uint64_t>>> listedFiles;
  const auto listed = [&](const os::FileStamp& stamp) {
    if (!listedFiles) {
      listedFiles.emplace();
      for (const std::string_view name : listedNames) {
        if (const auto found = os::StampOf(std::string(name)))
          listedFiles->emplace(found->volume, found->id);
      }
    }
    return listedFiles->count(std::make_pair(stamp.volume, stamp.id)) != 0;
  };
  // Sets the file aside when it is as the updater placed it; false when it should have been
  // and could not be (a file in use on Windows).
  const auto retire = [&](const fs::path& path, const os::FileStamp& placed,
                          const std::optional<util::Sha256Digest>& digest, const std::string& name,
                          const std::string& shown) {
    const std::optional<os::FileStamp> stamp = os::StampOf(path);
    if (!stamp) return true;  // gone already, or no longer a file
    switch (record.Compare(placed, *stamp)) {
      case app::VerifiedRecord::Standing::Unchanged:
        break;
      case app::VerifiedRecord::Standing::Recent:
        if (digest && HoldsPlacedContent(path, *stamp, *digest)) break;
        return true;
      case app::VerifiedRecord::Standing::Changed:
        return true;  // changed since: the player's now
    }
    if (!heldOnlyBy(*stamp, name) || listed(*stamp)) return true;
    if (!SetAside(path)) return false;
    setAside(shown);
    keeper.Changed();
    return true;
  };
  for (const std::string& name : retired) {
    // Without the updater's own record of placing it, a file may be the player's: it stays.
    bool done = true;
    if (const auto placed = record.Placed(name)) {
      done = retire(os::PlatformPath(name), placed->stamp, placed->digest, name, name);
    }
    // A retired archive takes the files it put in place with it.
    if (const auto* files = record.ArchivePlaced(name)) {
      const fs::path destination = os::ExecutableFolder();
      for (const app::VerifiedRecord::PlacedFile& file : *files) {
        const fs::path path = destination / os::PathFromUtf8(file.path).make_preferred();
        done = retire(path, file.stamp, file.digest, name, util::Utf8ToGbk(file.path)) && done;
      }
    }
    // Kept in the record, to be set aside at a later start.
    if (!done) waiting.push_back(name);
  }
  return waiting;
}

}  // namespace update

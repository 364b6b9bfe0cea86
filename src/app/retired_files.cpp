// Files the list retired leave the player's disk: only those the updater placed itself and that
// are as it left them, and set aside under a name of ours rather than deleted, so that support
// can put one back.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/form1.h"
#include "app/list_retired.h"
#include "os/file_digest.h"
#include "os/file_stamp.h"
#include "os/files.h"
#include "os/sibling_names.h"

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

std::vector<std::string> TForm1::RetireFiles() {
  std::vector<std::string> waiting;
  for (const std::string& name : app::RetiredNames(runningList_)) {
    // Without the updater's own record of placing it, the file may be the player's: it stays.
    const auto placed = record_.Placed(name);
    if (!placed) continue;
    const fs::path path = os::PlatformPath(name);
    const std::optional<os::FileStamp> stamp = os::StampOf(path);
    if (!stamp) continue;  // gone already, or no longer a file
    switch (record_.Compare(placed->stamp, *stamp)) {
      case app::VerifiedRecord::Standing::Unchanged:
        break;
      case app::VerifiedRecord::Standing::Recent:
        if (HoldsPlacedContent(path, *stamp, placed->digest)) break;
        continue;
      case app::VerifiedRecord::Standing::Changed:
        continue;  // changed since: the player's now
    }
    if (SetAside(path)) {
      runLog_.FileRetired(name);
      recordChanged_ = true;
    } else {
      // Kept in the record, to be set aside at a later start.
      waiting.push_back(name);
    }
  }
  return waiting;
}

/*
 * Builds the paths of the updater's own files below a given folder and tells whether a local name
 * means the update list, leaving that comparison to os::SameFile.
 */
#include "app/own_files.h"

#include <string>

#include "app/paths.h"
#include "os/files.h"
#include "os/log_file.h"

namespace app {

std::vector<std::filesystem::path> OwnFilesBelow(const std::filesystem::path& gameFolder) {
  std::vector<std::filesystem::path> files;
  for (const std::string& path :
       {std::string(paths::kUpdateListPath), std::string(paths::kVersionFilePath),
        std::string(paths::kRecordPath), std::string(paths::kRunLogPath),
        std::string(paths::kRunLogPath) + os::kOlderLogEnding}) {
    // Normalizing is purely textual and drops the leading dot: "game" with ".\Didazuz\ver.dat"
    // gives game/Didazuz/ver.dat.
    files.push_back((gameFolder / os::PlatformPath(path)).lexically_normal());
  }
  return files;
}

bool NamesTheList(const std::string& localName) {
  return os::SameFile(localName, paths::kUpdateListPath);
}

bool NamesTheList(const os::NameLookup& local) {
  return os::SameFile(local, paths::kUpdateListPath);
}

}  // namespace app

#include "app/own_files.h"

#include <string>

#include "app/texts.h"
#include "os/files.h"
#include "os/log_file.h"

namespace app {

std::vector<std::filesystem::path> OwnFilesBelow(const std::filesystem::path& gameFolder) {
  std::vector<std::filesystem::path> files;
  for (const std::string& path :
       {std::string(texts::kUpdateListPath), std::string(texts::kVersionFilePath),
        std::string(texts::kRecordPath), std::string(texts::kRunLogPath),
        std::string(texts::kRunLogPath) + os::kOlderLogEnding}) {
    files.push_back((gameFolder / os::PlatformPath(path)).lexically_normal());
  }
  return files;
}

}  // namespace app

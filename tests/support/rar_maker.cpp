#include "rar_maker.h"

#include <cstdlib>

#include "temp_folder.h"

namespace test_support {

void WriteTree(const std::filesystem::path& base, const FileTree& tree) {
  for (const auto& [name, content] : tree) WriteFileBytes(base / name, content);
}

bool RunRar(const std::filesystem::path& workDir, const std::string& arguments) {
  const std::string command = "cd '" + workDir.string() + "' && LC_ALL=C.UTF-8 rar " + arguments +
                              " -idq -y >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace test_support

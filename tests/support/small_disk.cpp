#include "small_disk.h"

#include <cstdlib>

namespace test_support {

SmallDisk::SmallDisk(const std::filesystem::path& folder, const std::string& size)
    : folder_(folder) {
  std::filesystem::create_directories(folder);
  const std::string command =
      "mount -t tmpfs -o size=" + size + " tmpfs '" + folder.string() + "' 2>/dev/null";
  mounted_ = std::system(command.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // A destructor has no one to tell of a failed unmount; the folder is the test's own.
  if (mounted_ && std::system(("umount '" + folder_.string() + "'").c_str()) != 0) return;
}

}  // namespace test_support

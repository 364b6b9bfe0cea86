// A small tmpfs mounted on a folder for the length of a test, for the cases of a full disk.
// Mounting takes root and a machine that allows it; where it cannot be done, Mounted() is false
// and the test says so and skips.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

class SmallDisk {
 public:
  // `size` as mount takes it, such as "256k".
  SmallDisk(const std::filesystem::path& folder, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

// The message of a test that skips because no small disk could be mounted.
inline constexpr char kNoSmallDisk[] =
    "no tmpfs can be mounted here (it takes root and a machine that allows mounting): the "
    "full-disk case is not run";

}  // namespace test_support

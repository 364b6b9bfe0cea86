// The test certificate authority of make_test_authority.sh, made afresh in a temporary folder,
// and trusted by the process in place of the system's store while it lives.
#pragma once

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace test_support {

class TestAuthority {
 public:
  // Throws std::runtime_error when the openssl program fails.
  TestAuthority();
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // A file the script made: "authority.pem", "good.pem", "good.key", "expired.pem"...
  std::filesystem::path File(const std::string& name) const { return folder_.path() / name; }

 private:
  test_support::TempFolder folder_{"updater-tls-"};
};

}  // namespace test_support

// The hash state kept beside a part: taken up only while it speaks for the part as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "os/file_stamp.h"
#include "os/files.h"
#include "os/part_hash_state.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

const std::string kContent = "the whole content of the file, of which the part holds a start";

util::Sha256Digest DigestOf(const std::string& text) { return os::Sha256Of(text); }

class PartHashStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!os::Sha256Hasher().SavedState()) GTEST_SKIP() << "this platform keeps no hash state";
    part_ = os::PartName(os::PlatformPath(game_ / "data.pak"), "0123456789abcdef");
    test_support::WriteFileBytes(part_, kContent.substr(0, 40));
  }
  // Saves the state of the part's first `hashed` bytes, the part as it stands.
  void SaveHashed(std::size_t hashed) {
    os::Sha256Hasher hasher;
    hasher.Update(kContent.data(), hashed);
    os::PartHashState(part_, DigestOf(kContent))
        .Save({hashed, *hasher.SavedState()}, *os::StampOf(part_));
  }

  TempFolder game_;
  fs::path part_;
};

TEST_F(PartHashStateTest, AStateThatMatchesGoesOnFromWhereTheHashingWas) {
  SaveHashed(33);  // the thread behind the writes by a few bytes
  const os::PartHashState state(part_, DigestOf(kContent));
  EXPECT_EQ(state.path().filename(),
            os::PartHashName(os::PlatformPath(game_ / "data.pak"), "0123456789abcdef").filename());
  std::optional<os::Sha256Hasher> hasher = state.Load();
  ASSERT_TRUE(hasher);
  ASSERT_EQ(hasher->Length(), 33u);
  hasher->Update(kContent.data() + 33, kContent.size() - 33);
  EXPECT_EQ(hasher->Finish(), DigestOf(kContent));
}

// A kill between a block and the state written after it leaves the part a block longer than
// the state says; anything else that does not speak for the part as it stands is ignored.
TEST_F(PartHashStateTest, AStateIsTakenUpOnlyForThePartAsTheUpdaterLeftIt) {
  const auto rewrite = [&](const std::function<std::string(const std::string&)>& change) {
    const fs::path path = os::PartHashState(part_, DigestOf(kContent)).path();
    test_support::WriteFileBytes(path, change(test_support::ReadFileBytes(path)));
  };
  const auto append = [&](std::size_t bytes) {
    os::OutputFile file = os::OutputFile::OpenForAppend(part_);
    file.Write(std::string(bytes, 'x').data(), bytes);
  };
  struct Case {
    const char* what;
    std::function<void()> after;
    bool taken;
  } cases[] = {
      {"a block more appended", [&] { append(1 << 20); }, true},
      {"more than a block appended",
       [&] { append(static_cast<std::size_t>(os::kLargestGrowthAfterState) + 1); }, false},
      {"the part is cut", [&] { fs::resize_file(part_, 39); }, false},
      {"the part is another file now",
       [&] {
         const fs::path other = part_.string() + ".other";
         test_support::WriteFileBytes(other, kContent.substr(0, 40) + "x");
         fs::rename(other, part_);
       },
       false},
      {"the part is gone", [&] { fs::remove(part_); }, false},
      {"the state is cut",
       [&] { rewrite([](const std::string& t) { return t.substr(0, t.size() - 5); }); }, false},
      {"a byte of the state changed",
       [&] { rewrite([](const std::string& t) { return t.substr(0, 40) + "X" + t.substr(41); }); },
       false},
      {"bytes after the seal", [&] { rewrite([](const std::string& t) { return t + "x"; }); },
       false},
      {"the state is empty", [&] { rewrite([](const std::string&) { return std::string(); }); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(part_);
    test_support::WriteFileBytes(part_, kContent.substr(0, 40));
    SaveHashed(40);
    ASSERT_TRUE(os::PartHashState(part_, DigestOf(kContent)).Load());
    c.after();
    EXPECT_EQ(os::PartHashState(part_, DigestOf(kContent)).Load().has_value(), c.taken);
  }
  // A state for another content.
  test_support::WriteFileBytes(part_, kContent.substr(0, 40));
  SaveHashed(40);
  EXPECT_FALSE(os::PartHashState(part_, DigestOf("another content")).Load());
}

TEST_F(PartHashStateTest, RewritesInPlaceAndGoesWithRemove) {
  os::PartHashState state(part_, DigestOf(kContent));
  os::Sha256Hasher hasher;
  hasher.Update(kContent.data(), 40);
  state.Save({40, *hasher.SavedState()}, *os::StampOf(part_));
  // A shorter state over the longer one leaves nothing of the first behind.
  os::Sha256Hasher shorter;
  shorter.Update(kContent.data(), 1);
  state.Save({1, *shorter.SavedState()}, *os::StampOf(part_));
  const std::optional<os::Sha256Hasher> loaded = state.Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Length(), 1u);
  state.Remove();
  EXPECT_FALSE(fs::exists(state.path()));
  EXPECT_FALSE(state.Load());
}

}  // namespace

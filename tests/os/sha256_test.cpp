#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "os/sha256.h"

namespace {

std::string HexOf(const std::string& bytes) {
  os::Sha256Hasher hasher;
  hasher.Update(bytes.data(), bytes.size());
  return util::Sha256Hex(hasher.Finish());
}

TEST(Sha256Hasher, KnownDigests) {
  EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexOf(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Hasher, PiecesGiveTheWholeDigestAndFinishStartsAfresh) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  os::Sha256Hasher hasher;
  for (std::size_t i = 0; i < text.size(); i += 5) {
    hasher.Update(text.data() + i, std::min<std::size_t>(5, text.size() - i));
  }
  hasher.Update(text.data(), 0);
  EXPECT_EQ(util::Sha256Hex(hasher.Finish()), HexOf(text));
  hasher.Update("abc", 3);
  EXPECT_EQ(util::Sha256Hex(hasher.Finish()), HexOf("abc"));
}

TEST(Sha256Hasher, PeekGivesTheDigestSoFarAndGoesOn) {
  os::Sha256Hasher hasher;
  hasher.Update("ab", 2);
  EXPECT_EQ(util::Sha256Hex(hasher.Peek()), HexOf("ab"));
  hasher.Update("c", 1);
  EXPECT_EQ(util::Sha256Hex(hasher.Peek()), HexOf("abc"));
  EXPECT_EQ(util::Sha256Hex(hasher.Finish()), HexOf("abc"));
}

TEST(Sha256Hasher, ASavedStateGoesOnWhereItStoppedAtAnyLength) {
  std::string text(1000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + 3);
  if (!os::Sha256Hasher().SavedState()) GTEST_SKIP() << "this platform keeps no hash state";
  // Inside the first block, at its end, just after it, and further on.
  for (const std::size_t cut : {0, 1, 63, 64, 65, 127, 128, 999, 1000}) {
    os::Sha256Hasher first;
    first.Update(text.data(), cut);
    const std::optional<std::string> saved = first.SavedState();
    ASSERT_TRUE(saved) << cut;
    std::optional<os::Sha256Hasher> second = os::Sha256Hasher::FromSavedState(*saved);
    ASSERT_TRUE(second) << cut;
    EXPECT_EQ(second->Length(), cut);
    second->Update(text.data() + cut, text.size() - cut);
    EXPECT_EQ(util::Sha256Hex(second->Finish()), HexOf(text)) << cut;
  }
}

TEST(Sha256Hasher, AnythingButASavedStateIsRefused) {
  os::Sha256Hasher hasher;
  hasher.Update("abc", 3);
  const std::optional<std::string> saved = hasher.SavedState();
  if (!saved) GTEST_SKIP() << "this platform keeps no hash state";
  EXPECT_TRUE(os::Sha256Hasher::FromSavedState(*saved));
  std::string otherMark = *saved;
  otherMark[0] = 'X';
  std::string longer = *saved + "d";  // more pending bytes than the length says
  std::string shorter = saved->substr(0, saved->size() - 1);
  for (const std::string& bad : {std::string(), saved->substr(0, 10), otherMark, longer, shorter}) {
    EXPECT_FALSE(os::Sha256Hasher::FromSavedState(bad)) << bad.size();
  }
}

}  // namespace

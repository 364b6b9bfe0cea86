#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "util/sha256_text.h"

namespace {

const std::string kDigits = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Sha256Field, ReadsOnlyTheExactForm) {
  struct Case {
    std::string field;
    bool digest;
  };
  std::string upper = kDigits;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"sha256:" + kDigits, true},
      {"sha256:" + upper, true},
      {"SHA256:" + kDigits, false},
      {"sha256:" + kDigits.substr(1), false},
      {"sha256:" + kDigits + "0", false},
      {"sha256:" + kDigits.substr(1) + "g", false},
      {" sha256:" + kDigits, false},
      {"sha256:" + kDigits + " ", false},
      {"md5:" + kDigits, false},
      {"", false},
      {"sha256:x" + kDigits.substr(1), false},
      {"sha256:" + kDigits.substr(0, 30) + "z" + kDigits.substr(31), false},
  };
  for (const Case& c : cases) {
    const std::optional<util::Sha256Digest> digest = util::ParseSha256Field(c.field);
    EXPECT_EQ(digest.has_value(), c.digest) << c.field;
    if (digest) {
      EXPECT_EQ(util::Sha256Hex(*digest), kDigits) << c.field;
    }
  }
}

TEST(Sha256Field, WritesLowerCaseDigits) {
  const auto digest = util::ParseSha256Field("sha256:" + kDigits);
  ASSERT_TRUE(digest);
  EXPECT_EQ(util::Sha256Field(*digest), "sha256:" + kDigits);
  EXPECT_EQ((*digest)[0], 0xba);
  EXPECT_EQ((*digest)[31], 0xad);
}

}  // namespace

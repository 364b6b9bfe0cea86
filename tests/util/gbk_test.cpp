#include "util/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 游戏更新 ("game update") in GBK and in UTF-8.
const std::string kGbk = "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2";
const std::string kUtf8 = "\xE6\xB8\xB8\xE6\x88\x8F\xE6\x9B\xB4\xE6\x96\xB0";
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Gbk, ChineseTextRoundTrips) {
  EXPECT_EQ(util::GbkToUtf8(kGbk), kUtf8);
  EXPECT_EQ(util::Utf8ToGbk(kUtf8), kGbk);
  EXPECT_EQ(util::GbkToUtf8("v2 " + kGbk + ".rar"), "v2 " + kUtf8 + ".rar");
  EXPECT_EQ(util::Utf8ToGbk(""), "");
  EXPECT_EQ(util::GbkToUtf8(""), "");
}

TEST(Gbk, LongTextCrossesConversionBuffers) {
  std::string gbk, utf8;
  for (int i = 0; i < 5000; ++i) {
    gbk += kGbk + "\\";
    utf8 += kUtf8 + "\\";
  }
  EXPECT_EQ(util::GbkToUtf8(gbk), utf8);
  EXPECT_EQ(util::Utf8ToGbk(utf8), gbk);
}

struct BadGbkCase {
  std::string gbk;
  std::string utf8;
};

class BadGbkTest : public ::testing::TestWithParam<BadGbkCase> {};

TEST_P(BadGbkTest, MarksEachBadByteAndGoesOn) {
  EXPECT_EQ(util::GbkToUtf8(GetParam().gbk), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadGbkTest,
    ::testing::Values(
        // A double-byte character cut after its lead byte.
        BadGbkCase{"ab\xD3", "ab" + kReplacement},
        BadGbkCase{"\xD3\xCE\xCF", "\xE6\xB8\xB8" + kReplacement},
        // A lead byte followed by a byte that cannot be a trail byte: only the lead is lost.
        BadGbkCase{"\xD3 x", kReplacement + " x"}, BadGbkCase{"\xD3\x7Fz", kReplacement + "\x7Fz"},
        // 0xFF starts no character; 0x80 is the euro sign in code page 936.
        BadGbkCase{"z\xFFy", "z" + kReplacement + "y"}, BadGbkCase{"\x80", "\xE2\x82\xAC"},
        BadGbkCase{"\xFF\xFF", kReplacement + kReplacement},
        // Embedded NUL bytes are text like any other.
        BadGbkCase{std::string("a\0b", 3), std::string("a\0b", 3)}));

TEST(Gbk, CharactersGbkLacksBecomeQuestionMarks) {
  EXPECT_EQ(util::Utf8ToGbk("z\xF0\x9F\x98\x80y"), "z?y");  // an emoji: one "?"
  EXPECT_EQ(util::Utf8ToGbk("\xE2\x82\xAC"), "\x80");       // the euro sign is there
  // Bytes that are not UTF-8: a cut sequence, a stray continuation byte, a surrogate.
  EXPECT_EQ(util::Utf8ToGbk("x\xE6\xB8"), "x??");
  EXPECT_EQ(util::Utf8ToGbk("\x80z\xFF"), "?z?");
  EXPECT_EQ(util::Utf8ToGbk("\xED\xA0\x80" + kUtf8), "???" + kGbk);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "util/utf8.h"

namespace {

TEST(Utf8, DecodesWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    std::size_t length;  // 0: not a sequence
    char32_t c;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE4\xB8\xAD", 3, U'\u4E2D'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xE4\xB8", 0, 0},          // cut off
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xE4\x41\xAD", 0, 0},      // a bad continuation byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    char32_t decoded = 0;
    EXPECT_EQ(util::DecodeUtf8(c.bytes, 0, decoded), c.length);
    if (c.length == 0) continue;
    EXPECT_EQ(decoded, c.c);
    std::string encoded;
    util::AppendUtf8(decoded, encoded);
    EXPECT_EQ(encoded, c.bytes);
  }
  char32_t unused = 0;
  EXPECT_EQ(util::DecodeUtf8("ab", 2, unused), 0u);  // at the end
}

// Whole texts: the check and the wide conversions read sequences as DecodeUtf8 does, and the
// wide form holds a character beyond the basic plane as a pair on a 16-bit wchar_t.
TEST(Utf8, WholeTextsToAndFromWide) {
  const std::wstring face = sizeof(wchar_t) == 2 ? std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}
                                                 : std::wstring{wchar_t(0x1F600)};
  struct Case {
    std::string utf8;
    bool wellFormed;
    std::wstring wide;
    std::string back;  // the wide form as UTF-8 again
  };
  const Case cases[] = {
      {"", true, L"", ""},
      {"map\xE4\xB8\xAD.rar", true, L"map\u4E2D.rar", "map\xE4\xB8\xAD.rar"},
      {"\xF0\x9F\x98\x80", true, face, "\xF0\x9F\x98\x80"},
      {"a\xED\xA0\x80", false, L"a\uFFFD\uFFFD\uFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE4\xB8", false, L"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(util::IsUtf8(c.utf8), c.wellFormed);
    EXPECT_EQ(util::Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(util::WideToUtf8(c.wide), c.back);
  }
  // A lone surrogate of a wide text has no UTF-8 form.
  EXPECT_EQ(util::WideToUtf8(std::wstring{L'x', wchar_t(0xD800)}), "x\xEF\xBF\xBD");
}

}  // namespace

#include "util/short_string.h"
#include "util/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

TEST(ShortString, KeepsAtMostItsRoomOfBytes) {
  util::ShortString<250> text;
  EXPECT_TRUE(text.empty());

  const std::string longer = std::string(249, 'a') + "bc";
  text = longer;
  EXPECT_EQ(text.size(), 250u);
  EXPECT_EQ(text, longer.substr(0, 250));
  EXPECT_EQ(text.str(), longer.substr(0, 250));

  text = "map.rar";
  EXPECT_EQ(text.size(), 7u);
  EXPECT_EQ(text.view(), "map.rar");
  EXPECT_FALSE(text == "map.ra");
}

TEST(ShortString, CutMayFallInsideDoubleByteCharacter) {
  util::ShortString<3> text("a\xD3\xCE\xCF\xB7");
  EXPECT_EQ(text, "a\xD3\xCE");
  text = "ab\xD3\xCE";
  EXPECT_EQ(text, "ab\xD3");
}

TEST(ShortString, CopiesAreIndependentRecords) {
  static_assert(std::is_trivially_copyable_v<util::ShortString<250>>);
  util::ShortString<8> first("one");
  util::ShortString<8> second = first;
  second = "two";
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second, "two");
  EXPECT_FALSE(first == second);
  second = "one";
  EXPECT_TRUE(first == second);
}

// The entries' texts: cut as a ShortString cuts, but holding only their own bytes.
TEST(CompactText, CutsAsShortStringAndCopiesApart) {
  struct Case {
    std::string text;
  };
  const Case cases[] = {{""},
                        {"map.rar"},
                        {std::string(249, 'a') + "bc"},
                        {std::string(300, 'x')},
                        {std::string(249, 'a') + "\xD3\xCE"}};
  for (const Case& c : cases) {
    util::CompactText<250> compact(c.text);
    const util::ShortString<250> fixed(c.text);
    EXPECT_EQ(compact.view(), fixed.view()) << c.text.size();
    EXPECT_EQ(compact.size(), fixed.size());
    EXPECT_EQ(compact.empty(), fixed.empty());
    util::CompactText<250> copy = compact;
    copy = "other";
    EXPECT_EQ(compact.view(), fixed.view());
    EXPECT_EQ(copy, "other");
    compact = copy;
    EXPECT_TRUE(compact == copy);
  }
  static_assert(sizeof(util::CompactText<250>) == sizeof(void*));
}

}  // namespace

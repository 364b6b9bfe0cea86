#include "util/short_string.h"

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

}  // namespace

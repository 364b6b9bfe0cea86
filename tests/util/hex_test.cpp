#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/hex.h"
#include "util/percent_encoding.h"

namespace {

TEST(TextFromHex, ReadsEvenRunsOfDigitsOnly) {
  struct Case {
    std::string hex;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"", std::string()},
      {"00ff7F41", std::string("\x00\xff\x7f\x41", 4)},
      {"d6d0", std::string("\xd6\xd0")},
      {"0", std::nullopt},
      {"abc", std::nullopt},
      {"0g", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(util::TextFromHex(c.hex), c.text) << c.hex;
  const std::string every = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  EXPECT_EQ(util::HexOf(every).size(), 512u);
  EXPECT_EQ(util::TextFromHex(util::HexOf(every)), every);
}

TEST(PercentEncode, WritesEveryByteNotKeptAsUpperCaseEscape) {
  const auto letters = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
  EXPECT_EQ(util::PercentEncode("ab c/\xd6\xd0%", letters), "ab%20c%2F%D6%D0%25");
  EXPECT_EQ(util::PercentEncode(std::string("\x00z", 2), letters), "%00z");
  EXPECT_EQ(util::PercentEncode("", letters), "");
}

}  // namespace

#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct SplitCase {
  std::string source;
  std::string field;
  std::string rest;
};

class SplitFieldTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldTest, CutsFirstFieldAtComma) {
  const SplitCase& c = GetParam();
  std::string field = "stale", rest = "stale";
  util::SplitField(c.source, ",", field, rest);
  EXPECT_EQ(field, c.field);
  EXPECT_EQ(rest, c.rest);
  // The form that gives views into the source cuts the same.
  std::string_view fieldView = "stale", restView = "stale";
  util::SplitField(c.source, ",", fieldView, restView);
  EXPECT_EQ(fieldView, c.field);
  EXPECT_EQ(restView, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitFieldTest,
    ::testing::Values(SplitCase{"a,b,c", "a", "b,c"}, SplitCase{",,a,b", "a", "b"},
                      SplitCase{"a,,b", "a", ",b"}, SplitCase{"abc", "abc", ""},
                      SplitCase{"a,", "a", ""}, SplitCase{",,,", "", ""}, SplitCase{"", "", ""},
                      SplitCase{std::string(20479, 'x'), "", ""},
                      SplitCase{std::string(20478, 'x'), std::string(20478, 'x'), ""},
                      // The limit counts the whole source, not the field.
                      SplitCase{"a," + std::string(20477, 'x'), "", ""},
                      SplitCase{"a," + std::string(20476, 'x'), "a", std::string(20476, 'x')}));

TEST(SplitField, WalksLineFieldByField) {
  std::string line = "7,patch/map.rar,,map.rar", field;
  std::string fields;
  while (true) {
    std::string rest;
    util::SplitField(line, ",", field, rest);
    if (field.empty()) break;
    fields += "[" + field + "]";
    line = rest;
  }
  EXPECT_EQ(fields, "[7][patch/map.rar][map.rar]");
}

// The rest passed straight back in as the next source, and an output that is the source.
TEST(SplitField, OutputsMayBeTheSource) {
  std::string field, rest = "a,b,,c";
  std::string fields;
  for (util::SplitField(rest, ",", field, rest); !field.empty();
       util::SplitField(rest, ",", field, rest)) {
    fields += "[" + field + "]";
  }
  EXPECT_EQ(fields, "[a][b][c]");
  EXPECT_EQ(rest, "");

  std::string line = ",x,y";
  util::SplitField(line, ",", line, rest);
  EXPECT_EQ(line, "x");
  EXPECT_EQ(rest, "y");
}

TEST(SplitField, DividerSetOfSeveralBytesOrNone) {
  std::string field, rest;
  util::SplitField(" \t a;b c", " \t;", field, rest);
  EXPECT_EQ(field, "a");
  EXPECT_EQ(rest, "b c");

  util::SplitField(",a,b", "", field, rest);
  EXPECT_EQ(field, ",a,b");
  EXPECT_EQ(rest, "");
}

TEST(SplitField, ComparesBytesWithoutDoubleByteAwareness) {
  // 0x2C never occurs inside a GBK character, but a high divider byte is matched wherever it is.
  std::string field, rest;
  util::SplitField("\xD3\xCEz\xCEy", "\xCE", field, rest);
  EXPECT_EQ(field, "\xD3");
  EXPECT_EQ(rest, "z\xCEy");
}

struct IntCase {
  std::string text;
  std::int32_t expected;
};

class StrToIntOrTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntOrTest, ParsesOrFallsBack) {
  EXPECT_EQ(util::StrToIntOr(GetParam().text, -7), GetParam().expected)
      << "text: \"" << GetParam().text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntOrTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"+12", 12}, IntCase{"007", 7}, IntCase{"-12", -12},
                      IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"0x1F", 31}, IntCase{"0X1f", 31},
                      IntCase{"+x1F", 31}, IntCase{"-X1f", -31}, IntCase{"-$10", -16},
                      IntCase{"-0x10", -16}, IntCase{"$10", -7}, IntCase{"x10", -7},
                      IntCase{"", -7}, IntCase{" 12", -7}, IntCase{"12 ", -7}, IntCase{"12a", -7},
                      IntCase{"1.5", -7}, IntCase{"+-1", -7}, IntCase{"+", -7}, IntCase{"-", -7},
                      IntCase{"0x", -7}, IntCase{"-$", -7}, IntCase{"0x1G", -7},
                      IntCase{std::string("1\0009", 3), -7}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", INT32_MIN}, IntCase{"2147483648", INT32_MIN},
                      IntCase{"4294967297", 1}, IntCase{"9223372036854775807", -1},
                      IntCase{"9223372036854775808", -7}, IntCase{"-9223372036854775808", 0},
                      IntCase{"-9223372036854775809", -7}, IntCase{"99999999999999999999", -7},
                      IntCase{"0x" + std::string(16, 'F'), -1},
                      IntCase{"0x1" + std::string(16, 'F'), -7},
                      // Leading zeros are not significant digits.
                      IntCase{"0x0000" + std::string(16, 'f'), -1}, IntCase{"0x100000000", 0},
                      IntCase{"-0x" + std::string(16, 'F'), 1}, IntCase{"0x80000000", INT32_MIN}));

TEST(StrToIntOr, DefaultIsReturnedAsGiven) {
  EXPECT_EQ(util::StrToIntOr("no", 0), 0);
  EXPECT_EQ(util::StrToIntOr("no", INT32_MAX), INT32_MAX);
}

struct SizeCase {
  std::int32_t count;
  std::string text;
};

class ByteSizeToStrTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizeToStrTest, WritesDecimalUnits) {
  EXPECT_EQ(util::ByteSizeToStr(GetParam().count), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteSizeToStrTest,
    ::testing::Values(SizeCase{0, "0 bytes"}, SizeCase{999, "999 bytes"}, SizeCase{-5, "-5 bytes"},
                      SizeCase{INT32_MIN, "-2147483648 bytes"}, SizeCase{1000, "1.00 Kb"},
                      SizeCase{1125, "1.13 Kb"}, SizeCase{1005, "1.01 Kb"},
                      SizeCase{1004, "1.00 Kb"}, SizeCase{1090, "1.09 Kb"},
                      SizeCase{10000, "10.00 Kb"}, SizeCase{131072, "131.07 Kb"},
                      SizeCase{999994, "999.99 Kb"}, SizeCase{999999, "1000.00 Kb"},
                      SizeCase{1000000, "1.00 Mb"}, SizeCase{1005000, "1.01 Mb"},
                      SizeCase{1234567, "1.23 Mb"}, SizeCase{2147483647, "2147.48 Mb"}));

}  // namespace

namespace {

// The decimal sign is whatever the regional settings give, one byte or several.
TEST(ByteSizeToStrDecimalSignTest, WritesTheGivenSign) {
  EXPECT_EQ(util::ByteSizeToStr(1125, ","), "1,13 Kb");
  EXPECT_EQ(util::ByteSizeToStr(1234567, ","), "1,23 Mb");
  EXPECT_EQ(util::ByteSizeToStr(1090, "\xA3\xAE"),
            "1\xA3\xAE"
            "09 Kb");  // a full-width point
  EXPECT_EQ(util::ByteSizeToStr(999, ","), "999 bytes");
}

}  // namespace

// A line break in a caption or in the update list: CR LF, a lone CR or a lone LF.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/lines.h"

namespace {

TEST(Lines, EachKindOfLineBreakEndsALine) {
  struct Case {
    std::string text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"LabelTotal", {"LabelTotal"}},
      {"", {""}},
      // The speed text: "当前速度: " CR "131.07 Kb 每秒", in GBK.
      {"\xB5\xB1\xC7\xB0\xCB\xD9\xB6\xC8: \r131.07 Kb \xC3\xBF\xC3\xEB",
       {"\xB5\xB1\xC7\xB0\xCB\xD9\xB6\xC8: ", "131.07 Kb \xC3\xBF\xC3\xEB"}},
      {"a\r\nb", {"a", "b"}},      // CR LF is one break
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two
      {"a\nb", {"a", "b"}},
      {"a\r\r", {"a", "", ""}},
      // Every kind in one text, and breaks at its start and end.
      {"a\rb\nc\r\nd\n\r\ne\r", {"a", "b", "c", "d", "", "e", ""}},
      {"\r\n\r\n", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(util::SplitLines(c.text), c.lines);
  }
}

TEST(Lines, BreaksAreWrittenAsAsked) {
  EXPECT_EQ(util::WithLineBreaks("x: \r1 Kb\r\ny", "\n"), "x: \n1 Kb\ny");
  EXPECT_EQ(util::WithLineBreaks("x\ny\r", "\r\n"), "x\r\ny\r\n");
  EXPECT_EQ(util::JoinLines({}, "\n"), "");
}

}  // namespace

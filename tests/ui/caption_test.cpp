// A carriage return in a caption breaks the line when it is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widgets.h"

namespace {

TEST(CaptionLinesTest, EachKindOfLineBreakEndsALine) {
  struct Case {
    std::string caption;
    std::vector<std::string> lines;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(ui::CaptionLines(c.caption), c.lines);
  }
}

TEST(CaptionLinesTest, BreaksBecomeSingleLineFeeds) {
  EXPECT_EQ(ui::CaptionWithLfBreaks("x: \r1 Kb\r\ny"), "x: \n1 Kb\ny");
}

}  // namespace

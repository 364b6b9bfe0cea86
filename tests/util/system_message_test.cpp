// System messages lose the line end, blanks and stops Windows ends them with, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/system_message.h"

namespace {

TEST(SystemMessage, TheEndIsTrimmedAndTheTextKept) {
  struct Case {
    std::string message, trimmed;
  };
  const std::vector<Case> cases = {
      {"Access is denied.\r\n", "Access is denied"},
      // 访问被拒绝。 in GBK, as Windows gives it under code page 936.
      {"\xB7\xC3\xCE\xCA\xB1\xBB\xBE\xDC\xBE\xF8\xA1\xA3\r\n",
       "\xB7\xC3\xCE\xCA\xB1\xBB\xBE\xDC\xBE\xF8\xA1\xA3"},
      {"No space left on device", "No space left on device"},
      {"a line\r\nand its next \r\n", "a line\r\nand its next"},
      {" \r\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::TrimSystemMessage(c.message), c.trimmed) << c.message;
  }
}

}  // namespace

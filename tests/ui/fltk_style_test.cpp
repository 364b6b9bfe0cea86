// The face the Linux window draws its texts in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/fltk/fltk_style.h"

namespace {

// The window's font is 宋体, a Song face; the setup installs one (AR PL UMing), so a Hei face
// stands in only where no Song face exists.
TEST(FltkTextFaceTest, IsASongFaceWhereOneIsInstalled) {
  EXPECT_THAT(ui::fltk::TextFamily(), ::testing::AnyOf("SimSun", "\xE5\xAE\x8B\xE4\xBD\x93",
                                                       "AR PL UMing CN", "Noto Serif CJK SC"));
}

}  // namespace

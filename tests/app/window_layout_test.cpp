// The window as it is made: caption, frame, fonts, and each control's place, text and settings.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/texts.h"
#include "game_folder.h"

namespace {

using test_support::GameFolderTest;

class WindowLayoutTest : public GameFolderTest {};

TEST_F(WindowLayoutTest, ControlsStandWhereTheyBelong) {
  TForm1& form = StartWindow();
  EXPECT_EQ(form.Caption(), "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2");  // 游戏更新
  EXPECT_EQ((std::array{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::array{387, 332, 405, 226}));
  EXPECT_EQ(form.Color(), ui::clBtnFace);
  EXPECT_EQ(form.Font().Name, "\xCB\xCE\xCC\xE5");  // 宋体
  EXPECT_EQ(form.Font().Height, -12);
  EXPECT_EQ(form.Font().Charset, ui::GB2312_CHARSET);
  EXPECT_EQ(form.Font().Color, ui::clWindowText);

  struct Expected {
    const ui::TControl* control;
    int left, top, width, height;
    const char* caption;  // labels only
  };
  const Expected controls[] = {
      {form.Gauge1, 59, 112, 242, 17, nullptr},
      {form.Label1, 8, 160, 36, 12, "Label1"},
      {form.Gauge2, 59, 136, 242, 17, nullptr},
      {form.Label2, 8, 115, 48, 12, "\xC8\xAB\xB2\xBF\xCE\xC4\xBC\xFE"},  // 全部文件
      {form.Label3, 8, 139, 48, 12, "\xB5\xB1\xC7\xB0\xCE\xC4\xBC\xFE"},  // 当前文件
      {form.LabelTotal, 304, 112, 60, 12, "LabelTotal"},
      {form.ListBox_ServerList, 8, 8, 380, 97, nullptr},
  };
  // Creation order: the controls of the table, then the timer.
  ASSERT_EQ(form.Components().size(), std::size(controls) + 1);
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    const Expected& e = controls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(form.Components()[i].get(), e.control);
    EXPECT_EQ(
        (std::array{e.control->Left(), e.control->Top(), e.control->Width(), e.control->Height()}),
        (std::array{e.left, e.top, e.width, e.height}));
    if (e.caption) {
      EXPECT_EQ(static_cast<const ui::TLabel*>(e.control)->Caption(), e.caption);
    }
    EXPECT_EQ(e.control->ParentFont(), e.control != form.Label1);
  }
  EXPECT_EQ(form.Components().back().get(), form.TimerUpFile);

  EXPECT_EQ(form.Label1->Font().Name, "\xCB\xCE\xCC\xE5");
  EXPECT_EQ(form.Label1->Font().Height, -12);
  EXPECT_EQ(form.Label1->Font().Charset, ui::ANSI_CHARSET);
  EXPECT_EQ(form.Label1->Font().Color, ui::clNavy);
  for (const ui::TGauge* gauge : {form.Gauge1, form.Gauge2}) {
    EXPECT_EQ((std::array{gauge->MinValue(), gauge->MaxValue(), gauge->Progress()}),
              (std::array{0, 100, 0}));
  }
  EXPECT_EQ(form.ListBox_ServerList->ItemHeight(), 12);
  EXPECT_EQ(form.ListBox_ServerList->Count(), 0);
  EXPECT_EQ(form.TimerUpFile->Interval(), 500u);
  EXPECT_FALSE(form.TimerUpFile->Enabled()) << "no list: the timer stays off";
}

}  // namespace

// The Win32 backend: the native window matches the form, the close box goes through the form
// (once, without destroying the window), timers tick through window timers, the message pump
// runs what is waiting, and exceptions from handlers reach the application's hook.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/windows_win.h"
#include "ui/application.h"
#include "ui/win32/win32_driver.h"
#include "ui/win32/win32_painting.h"

namespace {

const std::string kCaption = "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2";  // 游戏更新
const std::string kDone = "\xCD\xEA\xB3\xC9..";                   // 完成..

class SmallForm : public ui::TForm {
 public:
  SmallForm() {
    SetCaption(kCaption);
    SetBounds(387, 332, 405, 226);
    List = Make<ui::TListBox>();
    List->SetBounds(8, 8, 380, 97);
    List->SetItemHeight(12);
    Status = Make<ui::TLabel>();
    Status->SetBounds(8, 160, 36, 12);
    Bar = Make<ui::TGauge>();
    Bar->SetBounds(59, 112, 242, 17);
    Timer = Make<ui::TTimer>();
    Timer->SetEnabled(false);
    Timer->SetInterval(30);
  }
  ui::TListBox* List;
  ui::TLabel* Status;
  ui::TGauge* Bar;
  ui::TTimer* Timer;
};

class Win32Window : public ::testing::Test {
 protected:
  Win32Window() : app_(std::make_unique<ui::win32::Win32Driver>()) {}

  void SetUp() override {
    // Wine shows windows on the X display it was started with; scripts/test provides one.
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "no X display";
    app_.Initialize();
    app_.OnException = [this](ui::TObject*, const std::exception& e) {
      hooked_.push_back(e.what());
    };
    app_.CreateForm(form_);
  }

  HWND Window() const {
    return FindWindowW(L"UpdaterFormWindow", L"\u6E38\u620F\u66F4\u65B0");  // 游戏更新
  }
  HWND ListWindow() const { return FindWindowExW(Window(), nullptr, L"LISTBOX", nullptr); }

  std::wstring ListLine(int index) const {
    wchar_t text[256] = {};
    SendMessageW(ListWindow(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
  }

  ui::TApplication app_;
  SmallForm* form_ = nullptr;
  std::vector<std::string> hooked_;
};

TEST_F(Win32Window, NativeWindowMatchesTheForm) {
  HWND window = Window();
  ASSERT_NE(window, nullptr) << "no top-level window with the Chinese caption";
  EXPECT_FALSE(IsWindowVisible(window)) << "hidden until shown";
  form_->Show();
  EXPECT_TRUE(IsWindowVisible(window));

  RECT frame;
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, 387);
  EXPECT_EQ(frame.top, 332);
  EXPECT_EQ(frame.right - frame.left, 405) << "the bounds are the outer frame's";
  EXPECT_EQ(frame.bottom - frame.top, 226);
  EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) << "a resizable frame";

  HWND list = ListWindow();
  ASSERT_NE(list, nullptr);
  RECT listRect;
  GetWindowRect(list, &listRect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&listRect), 2);
  EXPECT_EQ(listRect.left, 8);
  EXPECT_EQ(listRect.top, 8);
  EXPECT_EQ(listRect.right - listRect.left, 380);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 12);
}

TEST_F(Win32Window, ListBoxFollowsLinesMarksAndSelection) {
  for (int i = 0; i < 12; ++i) form_->List->AddObject("file" + std::to_string(i) + ".rar", nullptr);
  form_->List->SetLine(0, form_->List->Line(0) + kDone);
  form_->List->SetItemIndex(11);

  HWND list = ListWindow();
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 12);
  EXPECT_EQ(ListLine(0), L"file0.rar\u5B8C\u6210..");  // 完成..
  EXPECT_EQ(ListLine(11), L"file11.rar");
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 11);
  EXPECT_GT(form_->List->TopIndex(), 0) << "the selected last line is scrolled into view";

  form_->List->SetItemIndex(-1);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

  // Filled while the window was hidden, the list shows with its scroll bar up to date; lines
  // added and marked once it is shown go on showing.
  form_->Show();
  EXPECT_TRUE(IsWindowVisible(list));
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &scroll));
  EXPECT_EQ(scroll.nMax, 11);
  EXPECT_GT(scroll.nPage, 0u);
  EXPECT_LT(scroll.nPage, 12u);
  form_->List->AddObject("late.dat", nullptr);
  form_->List->SetLine(12, "late.dat" + kDone);
  EXPECT_EQ(ListLine(12), L"late.dat\u5B8C\u6210..");
  scroll.fMask = SIF_RANGE;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &scroll));
  EXPECT_EQ(scroll.nMax, 12);
}

TEST_F(Win32Window, CloseBoxClosesTheFormOnceAndKeepsTheWindow) {
  int closes = 0;
  bool failClose = true;
  form_->OnClose = [&](ui::TObject*, ui::TCloseAction&) {
    ++closes;
    if (failClose) throw std::runtime_error("version file locked");
  };
  form_->Show();
  HWND window = Window();

  // A failing close work reaches the hook; the form and its window stay.
  PostMessageW(window, WM_CLOSE, 0, 0);
  app_.ProcessMessages();
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(hooked_.size(), 1u);
  EXPECT_EQ(hooked_[0], "version file locked");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_FALSE(app_.Terminated());

  failClose = false;
  PostMessageW(window, WM_CLOSE, 0, 0);
  // Pumps are paced to the display: the one right after the last may wait for the next.
  for (const DWORD until = GetTickCount() + 1000; closes < 2 && GetTickCount() < until;) {
    app_.ProcessMessages();
    Sleep(5);
  }
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(app_.Terminated()) << "closing the main form ends the application";
  EXPECT_TRUE(IsWindow(window)) << "hidden, not destroyed: the form still owns it";
  EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(Win32Window, TimersTickThroughTheMessageLoop) {
  int ticks = 0;
  form_->Timer->OnTimer = [&](ui::TObject*) {
    if (++ticks == 1) throw std::runtime_error("first tick fails");
    if (ticks == 3) form_->Close();
  };
  form_->Timer->SetEnabled(true);
  const DWORD start = GetTickCount();
  app_.Run();  // shows the form; returns when the third tick closes it
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(GetTickCount() - start, 60u) << "three ticks of 30 ms";
  EXPECT_EQ(hooked_, std::vector<std::string>{"first tick fails"});
}

TEST_F(Win32Window, TimerDisabledInItsTickStops) {
  int ticks = 0;
  form_->Timer->OnTimer = [&](ui::TObject*) {
    ++ticks;
    form_->Timer->SetEnabled(false);
    // Pumping inside the tick, as the update run does, must not start it again.
    const DWORD until = GetTickCount() + 100;
    while (GetTickCount() < until) app_.ProcessMessages();
  };
  form_->Timer->SetEnabled(true);
  const DWORD until = GetTickCount() + 300;
  while (GetTickCount() < until) {
    app_.ProcessMessages();
    Sleep(5);
  }
  EXPECT_EQ(ticks, 1);
}

TEST(Win32Painting, CaptionLineBreaksBecomeCrLf) {
  struct Case {
    std::string caption;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {"speed: \r131.07 Kb", L"speed: \r\n131.07 Kb"},
      {"a\r\nb", L"a\r\nb"},
      {"a\nb\r", L"a\r\nb\r\n"},
      {"\xCF\xC2\xD4\xD8", L"\u4E0B\u8F7D"},  // 下载
  };
  for (const Case& c : cases) EXPECT_EQ(ui::win32::CaptionText(c.caption), c.text) << c.caption;
}

}  // namespace

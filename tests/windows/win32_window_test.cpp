// The Win32 backend: the native window matches the form, the close box goes through the form
// (once, without destroying the window), timers tick through window timers, the message pump
// runs what is waiting, and exceptions from handlers reach the application's hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/windows_win.h"

// After <windows.h>: what a screen reader uses.
#include <ole2.h>
#include <oleacc.h>

#include "ui/application.h"
#include "ui/win32/win32_driver.h"
#include "ui/win32/win32_painting.h"
#include "util/gbk.h"
#include "util/gbk_wide_win.h"

namespace {

const std::string kCaption = "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2";  // 游戏更新
const std::string kDone = "\xCD\xEA\xB3\xC9..";                   // 完成..
const std::string kFailed = "\xCA\xA7\xB0\xDC..";                 // 失败..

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

  // The form's window in this process: a program of another test running beside this one under
  // the same Wine server may show a window of the same class and title, whose user data means
  // nothing here.
  HWND Window() const {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"UpdaterFormWindow",
                                   L"\u6E38\u620F\u66F4\u65B0")) != nullptr) {  // 游戏更新
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process == GetCurrentProcessId()) return window;
    }
    return nullptr;
  }
  HWND ListWindow() const { return FindWindowExW(Window(), nullptr, L"LISTBOX", nullptr); }

  // The control keeps no text: its window draws each line from the list box it shows.
  std::wstring ListLine(int index) const { return ui::win32::ListBoxLineText(ListWindow(), index); }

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

// What a screen reader asks of a control, through the accessibility interface of its client
// area (one COM apartment for the test's thread).
class ScreenReader {
 public:
  explicit ScreenReader(HWND control) {
    joined_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                               reinterpret_cast<void**>(&object_));
  }
  ~ScreenReader() {
    if (object_ != nullptr) object_->Release();
    if (joined_) CoUninitialize();
  }
  IAccessible* Object() const { return object_; }

  static VARIANT Child(long id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
  }
  std::wstring Name(long id) const {
    BSTR name = nullptr;
    if (object_->get_accName(Child(id), &name) != S_OK || name == nullptr) return L"<none>";
    std::wstring text(name, SysStringLen(name));
    SysFreeString(name);
    return text;
  }
  long Role(long id) const { return Number(&IAccessible::get_accRole, id); }
  long State(long id) const { return Number(&IAccessible::get_accState, id); }
  long ChildCount() const {
    long count = -1;
    object_->get_accChildCount(&count);
    return count;
  }
  // The children as AccessibleChildren lists them: their ids, which name the lines.
  std::vector<long> ChildIds() const {
    std::vector<VARIANT> children(static_cast<std::size_t>(std::max(ChildCount(), 0L)));
    LONG got = 0;
    AccessibleChildren(object_, 0, static_cast<LONG>(children.size()), children.data(), &got);
    std::vector<long> ids;
    for (LONG i = 0; i < got; ++i) {
      ids.push_back(children[i].vt == VT_I4 ? children[i].lVal : -1);
      VariantClear(&children[i]);
    }
    return ids;
  }

 private:
  long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), long id) const {
    VARIANT value;
    VariantInit(&value);
    if ((object_->*get)(Child(id), &value) != S_OK || value.vt != VT_I4) return -1;
    return value.lVal;
  }

  bool joined_ = false;
  IAccessible* object_ = nullptr;
};

// The control keeps no text, yet a screen reader reads every line with its mark: the names come
// from the model when asked, so a long list costs nothing until someone reads it.
TEST_F(Win32Window, AScreenReaderReadsEachLineWithItsMark) {
  constexpr int kLines = 1000;
  std::vector<std::wstring> expected;
  for (int i = 0; i < kLines; ++i) {
    // 地图NNN.rar, with a mark on every third line: done or failed.
    std::string line = "\xB5\xD8\xCD\xBC" + std::to_string(i) + ".rar(" + std::to_string(i) + ")";
    if (i % 3 == 1) line += kDone;
    if (i % 3 == 2) line += kFailed;
    form_->List->AddObject(line, nullptr);
    std::wstring wide = L"\u5730\u56FE" + std::to_wstring(i) + L".rar(" + std::to_wstring(i) + L")";
    if (i % 3 == 1) wide += L"\u5B8C\u6210..";
    if (i % 3 == 2) wide += L"\u5931\u8D25..";
    expected.push_back(wide);
  }
  form_->List->SetItemIndex(4);
  form_->Show();
  app_.ProcessMessages();

  ScreenReader reader(ListWindow());
  ASSERT_NE(reader.Object(), nullptr) << "no accessible object for the list";
  EXPECT_EQ(reader.Role(CHILDID_SELF), ROLE_SYSTEM_LIST);
  ASSERT_EQ(reader.ChildCount(), kLines);
  std::vector<long> ids = reader.ChildIds();
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(kLines));
  int wrong = 0;
  int firstWrong = -1;
  for (int i = 0; i < kLines; ++i) {
    EXPECT_EQ(ids[i], i + 1);
    const std::wstring name = reader.Name(ids[i]);
    if (name != expected[i] || name != ListLine(i)) {
      if (wrong++ == 0) firstWrong = i;
    }
  }
  EXPECT_EQ(wrong, 0) << "lines whose accessible name is not their text, the first line "
                      << firstWrong << ": "
                      << util::GbkToUtf8(util::WideToGbk(reader.Name(firstWrong + 1)))
                      << " against " << util::GbkToUtf8(util::WideToGbk(ListLine(firstWrong)));
  // For the record, in UTF-8.
  const auto shown = [&](long id) { return util::GbkToUtf8(util::WideToGbk(reader.Name(id))); };
  std::printf("accessible names: 1 \"%s\", 2 \"%s\", 3 \"%s\" ... %d \"%s\"\n", shown(1).c_str(),
              shown(2).c_str(), shown(3).c_str(), kLines, shown(kLines).c_str());
  EXPECT_EQ(reader.Role(1), ROLE_SYSTEM_LISTITEM);
  EXPECT_NE(reader.State(5) & STATE_SYSTEM_SELECTED, 0) << "the selected line";
  EXPECT_EQ(reader.State(1) & STATE_SYSTEM_SELECTED, 0);
  EXPECT_NE(reader.State(kLines) & STATE_SYSTEM_OFFSCREEN, 0) << "a line out of view";
  EXPECT_EQ(reader.Name(kLines + 1), L"<none>");

  // A line marked later reads with its new mark, from the same object.
  form_->List->SetLine(0, form_->List->Line(0) + kDone);
  app_.ProcessMessages();
  EXPECT_EQ(reader.Name(1), expected[0] + L"\u5B8C\u6210..");
}

// The client area of `control` as 32-bit pixels: as it is on the screen now, or drawn afresh
// by the control itself (WM_PRINTCLIENT).
std::vector<std::uint32_t> ClientPixels(HWND control, bool onScreen) {
  RECT client;
  GetClientRect(control, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  if (onScreen) {
    HDC screen = GetDC(control);
    BitBlt(dc, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
    ReleaseDC(control, screen);
  } else {
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                 PRF_CLIENT | PRF_ERASEBKGND);
  }
  GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + client.right * client.bottom);
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

int DifferentPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int different = 0;
  for (std::size_t i = 0; i < a.size(); ++i) different += a[i] != b[i] ? 1 : 0;
  return different;
}

TEST_F(Win32Window, ListLinesLookAsTheSystemListBoxDrawsThemAndMarksShowAtOnce) {
  const std::vector<std::string> lines = {"readme.txt(1)" + kDone, "big.dat(2)",
                                          "\xB5\xD8\xCD\xBC\xB0\xFC.rar(3)",  // 地图包
                                          "Didazuz\\notes.txt(4)", "missing.dat(5)"};
  for (int i = 0; i < 30; ++i) {
    form_->List->AddObject(i < 5 ? lines[i] : "file" + std::to_string(i) + ".dat", nullptr);
  }
  form_->List->SetItemIndex(1);
  form_->Show();
  HWND list = ListWindow();
  UpdateWindow(list);

  // A line marked in view is drawn again at once; one out of view asks for no paint at all.
  form_->List->SetLine(2, form_->List->Line(2) + kDone);
  UpdateWindow(list);
  form_->List->SetLine(25, form_->List->Line(25) + kDone);
  EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE)) << "line 25 is not in view";
  EXPECT_EQ(ListLine(2), L"\u5730\u56FE\u5305.rar(3)\u5B8C\u6210..");
  const std::vector<std::uint32_t> drawn = ClientPixels(list, false);
  EXPECT_EQ(DifferentPixels(ClientPixels(list, true), drawn), 0)
      << "the screen shows the list as it is now";

  // The system's own list box, given the same font, line height, lines and selection, draws
  // the same pixels: font, colours, the selection and where the text stands.
  HWND reference = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
      8, 110, 380, 97, Window(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(reference, nullptr);
  SendMessageW(reference, WM_SETFONT, SendMessageW(list, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(reference, LB_SETITEMHEIGHT, 0, 12);
  for (int i = 0; i < form_->List->Count(); ++i) {
    const std::wstring text = ListLine(i);
    SendMessageW(reference, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageW(reference, LB_SETCURSEL, 1, 0);
  const std::vector<std::uint32_t> system = ClientPixels(reference, false);
  EXPECT_EQ(DifferentPixels(drawn, system), 0);
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const std::uint32_t background =
      (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
  EXPECT_GT(drawn.size() - std::count(drawn.begin(), drawn.end(), background), 1000u)
      << "lines and a selection are drawn at all";
  DestroyWindow(reference);

  // Selecting with the keyboard or the mouse reaches the list box of the form.
  SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(form_->List->ItemIndex(), 2);
  RECT line;
  SendMessageW(list, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&line));
  const LPARAM at = MAKELPARAM(line.left + 5, line.top + 3);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(form_->List->ItemIndex(), 4);
}

// Once the window is shown, the control takes the selection at the next pump: a line selected
// out of view scrolls the control and its scroll bar, which costs milliseconds each time, and
// the update run selects a line for every entry.
TEST_F(Win32Window, ShownListTakesTheSelectionAtTheNextPump) {
  for (int i = 0; i < 40; ++i) form_->List->AddObject("file" + std::to_string(i), nullptr);
  form_->List->SetItemIndex(0);
  form_->Show();
  HWND list = ListWindow();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "shown with its selection";
  EXPECT_EQ(form_->List->TopIndex(), 0);

  for (int i = 1; i < 40; ++i) form_->List->SetItemIndex(i);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "nothing sent between pumps";
  app_.ProcessMessages();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 39);
  const int top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  EXPECT_GT(top, 30) << "the last line is scrolled into view";
  EXPECT_EQ(form_->List->TopIndex(), top) << "and the model hears where the list now starts";

  // The message loop sends it too, before it waits; so does the paint-only pump.
  form_->List->SetItemIndex(5);
  app_.PaintPending();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(form_->List->TopIndex(), 5);
  form_->List->SetItemIndex(-1);
  form_->Timer->OnTimer = [this](ui::TObject*) {
    EXPECT_EQ(SendMessageW(ListWindow(), LB_GETCURSEL, 0, 0), LB_ERR);
    form_->Close();
  };
  form_->Timer->SetEnabled(true);
  app_.Run();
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

#include "ui/win32/win32_driver.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "os/windows_win.h"
#include "ui/application.h"
#include "ui/win32/win32_painting.h"
#include "util/gbk.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"UpdaterFormWindow";

// What the backend keeps for one list box: its control, and what it was last given, so that
// only changes are sent to it.
struct ListBoxPeer final : NativePeer {
  HWND hwnd = nullptr;
  int shownCount = 0;
  int reserved = 0;  // lines the control has room for
  RECT bounds{};
  int itemHeight = 0;
  HFONT font = nullptr;
};

// What the backend keeps for one form.
struct FormWindow final : NativePeer {
  TForm* form = nullptr;
  HWND hwnd = nullptr;
  FontCache fonts;
  std::set<const TTimer*> runningTimers;
};

FormWindow* WindowOf(const TForm& form) { return form.PeerAs<FormWindow>(); }

UINT_PTR TimerId(const TTimer& timer) { return reinterpret_cast<UINT_PTR>(&timer); }

// While PaintPending runs no handler of the model may run; the windows asked to close
// meanwhile are asked again once it is over.
bool paintOnly = false;
std::vector<HWND> deferredCloses;

// A bound on the paints of one PaintPending, should a window keep asking to be painted.
constexpr int kMaxPaintsPerPending = 64;

void Paint(FormWindow& window) {
  PAINTSTRUCT paint;
  HDC screen = BeginPaint(window.hwnd, &paint);
  RECT client;
  GetClientRect(window.hwnd, &client);
  // Drawn off screen first, so labels and gauges never flicker while they change.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, std::max<LONG>(client.right, 1),
                                          std::max<LONG>(client.bottom, 1));
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HBRUSH background = CreateSolidBrush(ToColorRef(window.form->Color()));
  FillRect(dc, &client, background);
  DeleteObject(background);
  // Whatever the drawing does, the off-screen objects go and the region is validated; else the
  // window would ask to be painted for ever and every pump would spin on it.
  const auto finish = [&] {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window.hwnd, &paint);
  };
  try {
    for (const auto& component : window.form->Components()) {
      if (const auto* label = dynamic_cast<const TLabel*>(component.get())) {
        DrawLabel(dc, *label, window.fonts);
      } else if (const auto* gauge = dynamic_cast<const TGauge*>(component.get())) {
        DrawGauge(dc, *gauge, window.fonts);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  BitBlt(screen, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
         paint.rcPaint.bottom - paint.rcPaint.top, dc, paint.rcPaint.left, paint.rcPaint.top,
         SRCCOPY);
  finish();
}

TListBox* ListBoxOf(FormWindow& window, HWND control) {
  for (const auto& component : window.form->Components()) {
    if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
      auto* peer = listBox->PeerAs<ListBoxPeer>();
      if (peer != nullptr && peer->hwnd == control) return listBox;
    }
  }
  return nullptr;
}

void FireTimer(FormWindow& window, UINT_PTR id) {
  for (const auto& component : window.form->Components()) {
    auto* timer = dynamic_cast<TTimer*>(component.get());
    if (timer != nullptr && TimerId(*timer) == id && window.runningTimers.count(timer) != 0) {
      timer->Tick();  // runs its handler through the application's Dispatch
      return;
    }
  }
  KillTimer(window.hwnd, id);  // a timer the form no longer has
}

LRESULT HandleMessage(FormWindow& window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: {
      // The close box asks the form to close; the form decides, and the window is only hidden
      // (never destroyed here): it lives as long as its form.
      if (paintOnly) {
        if (std::find(deferredCloses.begin(), deferredCloses.end(), hwnd) == deferredCloses.end())
          deferredCloses.push_back(hwnd);
        return 0;
      }
      TForm* form = window.form;
      if (Application != nullptr) Application->Dispatch(form, [form] { form->Close(); });
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_TIMER:
      FireTimer(window, wParam);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        HWND control = reinterpret_cast<HWND>(lParam);
        if (TListBox* listBox = ListBoxOf(window, control)) {
          const int index = static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
          if (Application != nullptr) {
            Application->Dispatch(listBox, [listBox, index] { listBox->SetItemIndex(index); });
          }
        }
        return 0;
      }
      break;
    case WM_CTLCOLORLISTBOX: {
      HWND control = reinterpret_cast<HWND>(lParam);
      if (TListBox* listBox = ListBoxOf(window, control)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ToColorRef(listBox->Font().Color));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr || window->form == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // No exception may unwind through the system's frames above this one.
  try {
    return HandleMessage(*window, hwnd, message, wParam, lParam);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(window->form);
    return 0;
  }
}

void RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

void SyncListBox(FormWindow& window, TListBox& listBox) {
  auto* peer = listBox.PeerAs<ListBoxPeer>();
  if (peer == nullptr) return;
  HWND hwnd = peer->hwnd;
  const RECT bounds{listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height()};
  if (!EqualRect(&bounds, &peer->bounds)) {
    peer->bounds = bounds;
    MoveWindow(hwnd, listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height(), TRUE);
  }
  HFONT font = window.fonts.Get(listBox.Font());
  if (font != peer->font) {
    peer->font = font;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    peer->itemHeight = 0;  // a new font measures the lines again
  }
  if (peer->itemHeight != listBox.ItemHeight()) {
    peer->itemHeight = listBox.ItemHeight();
    SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, listBox.ItemHeight());
  }
  // Only what changed is sent to the control, so that adding, marking and selecting a line
  // cost the same at the end of a long list as at its start.
  const int count = listBox.Count();
  if (peer->shownCount > count) {  // the model never removes lines; start afresh should it do so
    SendMessageW(hwnd, LB_RESETCONTENT, 0, 0);
    peer->shownCount = 0;
    peer->reserved = 0;
  }
  for (const int index : listBox.TakeChangedLines()) {
    if (index >= peer->shownCount) continue;
    const std::wstring text = util::GbkToWide(listBox.Line(index));
    SendMessageW(hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.c_str()));
  }
  if (count > peer->reserved) {
    // Room for twice as many lines at once: a list box that grows a few lines at a time moves
    // all its lines again each time it grows.
    const int more = std::max(count - peer->reserved, std::max(peer->reserved, 64));
    SendMessageW(hwnd, LB_INITSTORAGE, static_cast<WPARAM>(more),
                 static_cast<LPARAM>(more) * 64 * sizeof(wchar_t));
    peer->reserved += more;
  }
  for (; peer->shownCount < count; ++peer->shownCount) {
    const std::wstring text = util::GbkToWide(listBox.Line(peer->shownCount));
    SendMessageW(hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Selecting scrolls the line into view; -1 clears the selection.
  SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(listBox.ItemIndex()), 0);
  listBox.SetTopIndex(static_cast<int>(SendMessageW(hwnd, LB_GETTOPINDEX, 0, 0)));
}

void CreateListBox(FormWindow& window, TListBox& listBox, int id) {
  auto peer = std::make_unique<ListBoxPeer>();
  peer->hwnd = CreateWindowExW(
      WS_EX_CLIENTEDGE, L"LISTBOX", L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
      listBox.Left(), listBox.Top(), listBox.Width(), listBox.Height(), window.hwnd,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // The window is hidden until it is shown: nothing to redraw, and no scroll bar to keep up to
  // date for each line the update list adds.
  SendMessageW(peer->hwnd, WM_SETREDRAW, FALSE, 0);
  listBox.SetPeer(std::move(peer));  // the form reports the list box next, which fills it
}

void ApplyForm(FormWindow& window) {
  TForm& form = *window.form;
  SetWindowTextW(window.hwnd, util::GbkToWide(form.Caption()).c_str());
  SetWindowPos(window.hwnd, nullptr, form.Left(), form.Top(), form.Width(), form.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window.hwnd, nullptr, FALSE);
}

}  // namespace

Win32Driver::Win32Driver() { RegisterWindowClass(); }

Win32Driver::~Win32Driver() = default;

void Win32Driver::CreateWindow(TForm& form) {
  auto window = std::make_unique<FormWindow>();
  window->form = &form;
  // The frame has the form's outer size at the form's place: the bounds are those of the
  // whole window, as the form describes them.
  HWND hwnd =
      CreateWindowExW(0, kWindowClass, util::GbkToWide(form.Caption()).c_str(),
                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, form.Left(), form.Top(), form.Width(),
                      form.Height(), nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (hwnd == nullptr) {
    throw std::runtime_error("Cannot create the window (error " + std::to_string(GetLastError()) +
                             ")");
  }
  window->hwnd = hwnd;
  FormWindow& created = *window;
  form.SetPeer(std::move(window));
  int nextId = 100;
  for (const auto& component : form.Components()) {
    if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
      CreateListBox(created, *listBox, nextId++);
    }
  }
}

void Win32Driver::ShowWindow(TForm& form) {
  if (FormWindow* window = WindowOf(form)) {
    for (const auto& component : form.Components()) {
      auto* listBox = dynamic_cast<TListBox*>(component.get());
      if (auto* peer = listBox != nullptr ? listBox->PeerAs<ListBoxPeer>() : nullptr) {
        SendMessageW(peer->hwnd, WM_SETREDRAW, TRUE, 0);
      }
    }
    ::ShowWindow(window->hwnd, SW_SHOWNORMAL);
    UpdateWindow(window->hwnd);
  }
}

void Win32Driver::HideWindow(TForm& form) {
  if (FormWindow* window = WindowOf(form)) ::ShowWindow(window->hwnd, SW_HIDE);
}

void Win32Driver::DestroyWindow(TForm& form) {
  FormWindow* window = WindowOf(form);
  if (window == nullptr) return;
  // From here on the window's messages no longer reach the form.
  window->form = nullptr;
  ::DestroyWindow(window->hwnd);  // with its list boxes
}

void Win32Driver::FormChanged(TForm& form) {
  if (FormWindow* window = WindowOf(form)) {
    ApplyForm(*window);
    for (const auto& component : form.Components()) {
      if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
        SyncListBox(*window, *listBox);
      }
    }
  }
}

void Win32Driver::ControlChanged(TControl& control) {
  FormWindow* window = WindowOf(control.Owner());
  if (window == nullptr) return;
  switch (control.Kind()) {
    case ControlKind::ListBox:
      SyncListBox(*window, static_cast<TListBox&>(control));
      break;
    case ControlKind::Gauge: {
      const RECT box{control.Left(), control.Top(), control.Left() + control.Width(),
                     control.Top() + control.Height()};
      InvalidateRect(window->hwnd, &box, FALSE);
      break;
    }
    case ControlKind::Label:
      // The old caption may have reached beyond the label's bounds: paint everything again.
      InvalidateRect(window->hwnd, nullptr, FALSE);
      break;
  }
}

void Win32Driver::TimerChanged(TTimer& timer) {
  FormWindow* window = WindowOf(timer.Owner());
  if (window == nullptr) return;
  KillTimer(window->hwnd, TimerId(timer));
  window->runningTimers.erase(&timer);
  if (timer.Enabled() && timer.Interval() > 0) {
    // Setting the timer again counts its interval afresh from now.
    if (SetTimer(window->hwnd, TimerId(timer), timer.Interval(), nullptr) != 0) {
      window->runningTimers.insert(&timer);
    }
  }
}

void Win32Driver::TimerDestroyed(TTimer& timer) {
  FormWindow* window = WindowOf(timer.Owner());
  if (window == nullptr) return;
  KillTimer(window->hwnd, TimerId(timer));
  window->runningTimers.erase(&timer);
}

void Win32Driver::ProcessMessages(TApplication& app) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      app.Terminate();
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Driver::PaintPending(TApplication&) {
  if (paintOnly) return;
  paintOnly = true;
  MSG message;
  for (int i = 0;
       i < kMaxPaintsPerPending && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
       ++i) {
    DispatchMessageW(&message);  // the window procedure lets no exception out
  }
  paintOnly = false;
  for (HWND hwnd : std::exchange(deferredCloses, {})) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void Win32Driver::RunMessageLoop(TApplication& app) {
  MSG message;
  while (!app.Terminated()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) {  // WM_QUIT, or no message queue at all
      app.Terminate();
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Driver::ShowError(const std::string& message) {
  MessageBoxW(nullptr, util::GbkToWide(message).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

}  // namespace ui::win32

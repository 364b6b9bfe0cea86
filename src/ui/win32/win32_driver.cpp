#include "ui/win32/win32_driver.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "os/windows_win.h"
#include "ui/application.h"
#include "ui/win32/win32_list_box.h"
#include "ui/win32/win32_painting.h"
#include "util/cleanup.h"
#include "util/gbk_wide_win.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"UpdaterFormWindow";

// What the backend keeps for a form: its window, the fonts it draws with and its timers.
struct WindowPeer final : NativePeer {
  TForm* form = nullptr;
  HWND hwnd = nullptr;
  FontCache fonts;
  std::set<const TTimer*> runningTimers;
  // The whole client area waits for its next paint: a label or gauge that changes meanwhile
  // needs no invalidation of its own. A transfer changes both for every block it receives,
  // and each invalidation is a call to the system (under Wine, a round trip to its server).
  bool wholeInvalid = false;
};

WindowPeer* WindowOf(const TForm& form) { return form.PeerAs<WindowPeer>(); }

UINT_PTR TimerId(const TTimer& timer) { return reinterpret_cast<UINT_PTR>(&timer); }

// A bound on the paints of one PaintPending, should a window keep asking to be painted.
constexpr int kMaxPaintsPerPending = 64;

void Paint(WindowPeer& window) {
  window.wholeInvalid = false;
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
  util::Cleanup finish = [&] {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window.hwnd, &paint);
  };
  for (const auto& component : window.form->Components()) {
    if (const auto* label = dynamic_cast<const TLabel*>(component.get())) {
      DrawLabel(dc, *label, window.fonts);
    } else if (const auto* gauge = dynamic_cast<const TGauge*>(component.get())) {
      DrawGauge(dc, *gauge, window.fonts);
    }
  }
  BitBlt(screen, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
         paint.rcPaint.bottom - paint.rcPaint.top, dc, paint.rcPaint.left, paint.rcPaint.top,
         SRCCOPY);
}

TListBox* ListBoxOf(WindowPeer& window, HWND control) {
  for (const auto& component : window.form->Components()) {
    if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
      auto* peer = listBox->PeerAs<ListBoxPeer>();
      if (peer != nullptr && peer->hwnd == control) return listBox;
    }
  }
  return nullptr;
}

// The list box whose control has identifier `id`; it may not have its window handle yet.
TListBox* ListBoxWithId(WindowPeer& window, UINT id) {
  for (const auto& component : window.form->Components()) {
    if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
      auto* peer = listBox->PeerAs<ListBoxPeer>();
      if (peer != nullptr && static_cast<UINT>(peer->id) == id) return listBox;
    }
  }
  return nullptr;
}

void FireTimer(WindowPeer& window, UINT_PTR id) {
  for (const auto& component : window.form->Components()) {
    auto* timer = dynamic_cast<TTimer*>(component.get());
    if (timer != nullptr && TimerId(*timer) == id && window.runningTimers.count(timer) != 0) {
      timer->Tick();  // runs its handler through the application's Dispatch
      return;
    }
  }
  KillTimer(window.hwnd, id);  // a timer the form no longer has
}

LRESULT HandleMessage(WindowPeer& window, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: {
      // The close box asks the form to close; the form decides, and the window is only hidden
      // (never destroyed here): it lives as long as its form.
      DisplayDriver::CloseRequested(*window.form);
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
    case WM_MEASUREITEM: {
      // Asked once, as the control is made; the model's line height is sent to it afterwards.
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure->CtlType != ODT_LISTBOX) break;
      if (TListBox* listBox = ListBoxWithId(window, measure->CtlID)) {
        measure->itemHeight = static_cast<UINT>(listBox->ItemHeight());
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType != ODT_LISTBOX) break;
      if (TListBox* listBox = ListBoxOf(window, item->hwndItem)) {
        DrawListLine(*listBox, *item, window.fonts);
        return TRUE;
      }
      break;
    }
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
  auto* window = reinterpret_cast<WindowPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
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
    // The program's own icon (resource 1) when it carries one, else the system's.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    if (!windowClass.hIcon)
      windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

void ApplyForm(WindowPeer& window) {
  TForm& form = *window.form;
  SetWindowTextW(window.hwnd, util::GbkToWide(form.Caption()).c_str());
  SetWindowPos(window.hwnd, nullptr, form.Left(), form.Top(), form.Width(), form.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window.hwnd, nullptr, FALSE);
}

}  // namespace

std::wstring ListBoxLineText(HWND list, int index) {
  auto* window = reinterpret_cast<WindowPeer*>(GetWindowLongPtrW(GetParent(list), GWLP_USERDATA));
  if (window == nullptr || window->form == nullptr) return {};
  const TListBox* listBox = ListBoxOf(*window, list);
  return listBox != nullptr ? ListLineText(*listBox, index) : std::wstring{};
}

Win32Driver::Win32Driver() { RegisterWindowClass(); }

Win32Driver::~Win32Driver() = default;

void Win32Driver::CreateWindow(TForm& form) {
  auto window = std::make_unique<WindowPeer>();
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
  form.SetPeer(std::move(window));
  int nextId = 100;
  for (const auto& component : form.Components()) {
    if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
      CreateListBoxControl(hwnd, *listBox, nextId++);
    }
  }
}

void Win32Driver::ShowWindow(TForm& form) {
  if (WindowPeer* window = WindowOf(form)) {
    for (const auto& component : form.Components()) {
      if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
        ShowListBox(*listBox, window->fonts);
      }
    }
    ::ShowWindow(window->hwnd, SW_SHOWNORMAL);
    UpdateWindow(window->hwnd);
  }
}

void Win32Driver::HideWindow(TForm& form) {
  if (WindowPeer* window = WindowOf(form)) ::ShowWindow(window->hwnd, SW_HIDE);
}

void Win32Driver::DestroyWindow(TForm& form) {
  WindowPeer* window = WindowOf(form);
  if (window == nullptr) return;
  // From here on the window's messages no longer reach the form.
  window->form = nullptr;
  ForgetCloseRequest(form);
  ::DestroyWindow(window->hwnd);  // with its list boxes
}

void Win32Driver::FormChanged(TForm& form) {
  if (WindowPeer* window = WindowOf(form)) {
    ApplyForm(*window);
    for (const auto& component : form.Components()) {
      if (auto* listBox = dynamic_cast<TListBox*>(component.get())) {
        SyncListBox(*listBox, window->fonts);
      }
    }
  }
}

void Win32Driver::ControlChanged(TControl& control) {
  WindowPeer* window = WindowOf(control.Owner());
  if (window == nullptr) return;
  switch (control.Kind()) {
    case ControlKind::ListBox:
      SyncListBox(static_cast<TListBox&>(control), window->fonts);
      break;
    case ControlKind::Gauge: {
      if (window->wholeInvalid) break;
      const RECT box{control.Left(), control.Top(), control.Left() + control.Width(),
                     control.Top() + control.Height()};
      InvalidateRect(window->hwnd, &box, FALSE);
      break;
    }
    case ControlKind::Label:
      // The old caption may have reached beyond the label's bounds: paint everything again.
      if (window->wholeInvalid) break;
      InvalidateRect(window->hwnd, nullptr, FALSE);
      window->wholeInvalid = true;
      break;
  }
}

void Win32Driver::TimerChanged(TTimer& timer) {
  WindowPeer* window = WindowOf(timer.Owner());
  if (window == nullptr) return;
  KillTimer(window->hwnd, TimerId(timer));
  window->runningTimers.erase(&timer);
  if (timer.Runs()) {
    // Setting the timer again counts its interval afresh from now.
    if (SetTimer(window->hwnd, TimerId(timer), timer.Interval(), nullptr) != 0) {
      window->runningTimers.insert(&timer);
    }
  }
}

void Win32Driver::TimerDestroyed(TTimer& timer) {
  WindowPeer* window = WindowOf(timer.Owner());
  if (window == nullptr) return;
  KillTimer(window->hwnd, TimerId(timer));
  window->runningTimers.erase(&timer);
}

void Win32Driver::HandlePending(TApplication& app) {
  ApplyPendingSelections();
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

void Win32Driver::HandlePaintsOnly(TApplication&) {
  ApplyPendingSelections();
  MSG message;
  for (int i = 0;
       i < kMaxPaintsPerPending && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
       ++i) {
    DispatchMessageW(&message);  // the window procedure lets no exception out
  }
}

void Win32Driver::WaitAndHandle(TApplication& app) {
  ApplyPendingSelections();
  MSG message;
  const BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0 || got == -1) {  // WM_QUIT, or no message queue at all
    app.Terminate();
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void Win32Driver::ShowError(const std::string& message) {
  MessageBoxW(nullptr, util::GbkToWide(message).c_str(), nullptr, MB_OK | MB_ICONERROR);
}

}  // namespace ui::win32

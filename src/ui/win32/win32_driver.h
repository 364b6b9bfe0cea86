// The Win32 backend: one top-level window per form, a LISTBOX control per list box (whose
// lines the window draws), labels and gauges painted by the window, and the model's timers as
// window timers.
#pragma once

#include <string>

#include "os/windows_win.h"
#include "ui/display_driver.h"

namespace ui::win32 {

// The text that the list box control `list` of one of the backend's windows shows on line
// `index`, as its window draws it (the control keeps no text); empty for no such line.
std::wstring ListBoxLineText(HWND list, int index);

class Win32Driver : public DisplayDriver {
 public:
  Win32Driver();
  ~Win32Driver() override;

  void CreateWindow(TForm& form) override;
  void ShowWindow(TForm& form) override;
  void HideWindow(TForm& form) override;
  void DestroyWindow(TForm& form) override;
  void FormChanged(TForm& form) override;
  void ControlChanged(TControl& control) override;
  void TimerChanged(TTimer& timer) override;
  void TimerDestroyed(TTimer& timer) override;
  void ShowError(const std::string& message) override;

 protected:
  // Handles every message already waiting (PeekMessage), painting and due timers included.
  void HandlePending(TApplication& app) override;
  // Takes only WM_PAINT from the queue. Messages sent from other threads still arrive (the
  // system delivers them at any PeekMessage); a WM_CLOSE among them is kept for later.
  void HandlePaintsOnly(TApplication& app) override;
  // GetMessage, and the message handled.
  void WaitAndHandle(TApplication& app) override;
};

}  // namespace ui::win32

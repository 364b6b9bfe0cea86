// The Linux backend: one FLTK window per form, FLTK widgets for the controls and FLTK timeouts
// for the timers.
#pragma once

#include "ui/display_driver.h"

namespace ui::fltk {

class FltkDriver : public DisplayDriver {
 public:
  FltkDriver() = default;
  ~FltkDriver() override = default;

  void CreateWindow(TForm& form) override;
  void ShowWindow(TForm& form) override;
  void HideWindow(TForm& form) override;
  void DestroyWindow(TForm& form) override;
  void FormChanged(TForm& form) override;
  void ControlChanged(TControl& control) override;
  void TimerChanged(TTimer& timer) override;
  void TimerDestroyed(TTimer& timer) override;
  // An alert box, and the message on standard error.
  void ShowError(const std::string& message) override;

 protected:
  // Fl::check(): handles what is pending, without waiting.
  void HandlePending(TApplication& app) override;
  // Fl::check() with input, the model's timers and the close box held back: only exposures
  // and the redraws of changed widgets happen.
  void HandlePaintsOnly(TApplication& app) override;
  // Fl::wait, for a tenth of a second at most.
  void WaitAndHandle(TApplication& app) override;
};

}  // namespace ui::fltk

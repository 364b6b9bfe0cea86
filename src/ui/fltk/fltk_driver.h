// The Linux backend: one FLTK window per form, FLTK widgets for the controls and FLTK timeouts
// for the timers.
#pragma once

#include "ui/driver.h"

namespace ui::fltk {

class FltkDriver : public Driver {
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
  // Fl::check(): handles what is pending, without waiting.
  void ProcessMessages(TApplication& app) override;
  PumpPacer::Clock::duration PumpInterval() const override { return PumpPacer::kDisplayFrame; }
  // Fl::check() with input, the model's timers and the close box held back: only exposures
  // and the redraws of changed widgets happen.
  void PaintPending(TApplication& app) override;
  // Fl::wait() until the application is terminated.
  void RunMessageLoop(TApplication& app) override;
  // An alert box, and the message on standard error.
  void ShowError(const std::string& message) override;

 private:
  // Passes on a close that the user asked for during PaintPending.
  void RunDeferredClose();
};

}  // namespace ui::fltk

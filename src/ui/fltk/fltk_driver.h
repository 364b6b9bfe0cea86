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
  // Fl::wait() until the application is terminated.
  void RunMessageLoop(TApplication& app) override;
  // An alert box, and the message on standard error.
  void ShowError(const std::string& message) override;
};

}  // namespace ui::fltk

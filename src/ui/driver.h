// The backend interface: one implementation per platform (Win32, FLTK) and one for tests
// (headless), chosen at link time. The model calls it whenever its state changes; the backend
// calls back into the model for the user's actions (through TApplication::Dispatch).
#pragma once

#include <memory>

#include "ui/widgets.h"

namespace ui {

class TApplication;

class Driver {
 public:
  virtual ~Driver() = default;

  // The form and all its components exist and are set up: create the native window and
  // controls (hidden).
  virtual void CreateWindow(TForm& form) = 0;
  virtual void ShowWindow(TForm& form) = 0;
  virtual void HideWindow(TForm& form) = 0;
  virtual void DestroyWindow(TForm& form) = 0;
  // A control's caption, value, lines or selection changed: show it.
  virtual void ControlChanged(TControl& control) = 0;
  // A timer was enabled, disabled or got a new interval.
  virtual void TimerChanged(TTimer& timer) = 0;
  virtual void TimerDestroyed(TTimer& timer) = 0;

  // Handles every pending event (input, painting, timers that are due, a close request).
  virtual void ProcessMessages(TApplication& app) = 0;
  // Dispatches events until app.Terminated().
  virtual void RunMessageLoop(TApplication& app) = 0;

  // Shows an error that no exception hook took.
  virtual void ShowError(const std::string& message) = 0;
};

// The backend this program was linked with.
std::unique_ptr<Driver> CreatePlatformDriver();

}  // namespace ui

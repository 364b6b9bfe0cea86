// The backend interface: one implementation per platform (Win32, FLTK) and one for tests
// (headless), chosen at link time. The model calls it whenever its state changes; the backend
// calls back into the model for the user's actions (through TApplication::Dispatch). The
// backends with a display share what their pumps have in common in DisplayDriver.
#pragma once

#include <memory>
#include <string>

#include "ui/pump_pacer.h"
#include "ui/widgets.h"

namespace ui {

class TApplication;

class Driver {
 public:
  virtual ~Driver() = default;

  // Called by TApplication::CreateForm after the form's constructor (so all its components
  // exist and are set up) and before its OnCreate: create the native window and controls,
  // hidden, and give the form and its controls their native peers. The form then reports each
  // control once (ControlChanged) and each timer once (TimerChanged); from then on its
  // WindowDriver() is this driver, and the calls below report every change.
  virtual void CreateWindow(TForm& form) = 0;
  virtual void ShowWindow(TForm& form) = 0;
  virtual void HideWindow(TForm& form) = 0;
  // The form is going away: destroy the native window and controls. Every timer of the form
  // has been reported destroyed before; the form frees the peers after this call.
  virtual void DestroyWindow(TForm& form) = 0;
  // The form's caption, bounds, colour or font changed.
  virtual void FormChanged(TForm& form) = 0;
  // A control's caption, value, lines, selection, bounds or font changed: show it.
  virtual void ControlChanged(TControl& control) = 0;
  // A timer was enabled, disabled or got a new interval: count its interval afresh from now.
  virtual void TimerChanged(TTimer& timer) = 0;
  virtual void TimerDestroyed(TTimer& timer) = 0;

  // Handles every pending event (input, painting, timers that are due, a close request).
  virtual void ProcessMessages(TApplication& app) = 0;
  // The least time between two pumps of TApplication::ProcessMessages that do any work: a
  // backend that paints on a display gives one frame of it, so that a transfer's thousands of
  // blocks a second cost a few paints; zero runs every pump.
  virtual PumpPacer::Clock::duration PumpInterval() const { return {}; }
  // Paints what changed since the window was last painted, and runs nothing else: no input,
  // no timer and no close request reaches the model. A close that the user asks for meanwhile
  // is kept for the next ProcessMessages or message loop.
  virtual void PaintPending(TApplication& app) = 0;
  // Dispatches events until app.Terminated().
  virtual void RunMessageLoop(TApplication& app) = 0;

  // Shows an error that no exception hook took.
  virtual void ShowError(const std::string& message) = 0;
};

// The backend this program was linked with.
std::unique_ptr<Driver> CreatePlatformDriver();

}  // namespace ui

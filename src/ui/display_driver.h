// What the backends that show windows on a display share (Win32, FLTK): the pumps run at most
// once a frame, and the paint-only pump lets no handler of the model run, keeping a close that
// the user asks for meanwhile for the next pump or message loop. A backend says only how its
// toolkit handles what is pending, handles paints alone, and waits.
#pragma once

#include "ui/driver.h"

namespace ui {

class DisplayDriver : public Driver {
 public:
  PumpPacer::Clock::duration PumpInterval() const override { return PumpPacer::kDisplayFrame; }
  // Runs a close kept from a paint-only pump, then HandlePending.
  void ProcessMessages(TApplication& app) final;
  // HandlePaintsOnly, with PaintingOnly() true meanwhile; nothing when already painting.
  void PaintPending(TApplication& app) final;
  // WaitAndHandle until the application is terminated, a kept close run before each wait.
  void RunMessageLoop(TApplication& app) final;

  // Whether a paint-only pump is under way: no input, timer or close may reach the model.
  static bool PaintingOnly();
  // The user clicked the close box of the form's window: the form is asked to close, at once
  // or, during a paint-only pump, at the next pump.
  static void CloseRequested(TForm& form);

 protected:
  // The form's window goes: a close kept for it is dropped.
  static void ForgetCloseRequest(const TForm& form);

  // Handles every event already waiting, without waiting.
  virtual void HandlePending(TApplication& app) = 0;
  // Handles the paints that are waiting, and nothing else.
  virtual void HandlePaintsOnly(TApplication& app) = 0;
  // Waits for the next event and handles it; terminates the application when none can come.
  virtual void WaitAndHandle(TApplication& app) = 0;
};

}  // namespace ui

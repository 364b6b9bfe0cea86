#include "ui/display_driver.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/application.h"
#include "util/cleanup.h"

namespace ui {
namespace {

// Process-wide, as the toolkits' own event state is: the windows' event handlers reach it
// without a driver at hand.
bool PaintOnlyPumpRunning = false;
std::vector<TForm*> DeferredCloses;  // in the order the user asked

void RunDeferredCloses() {
  for (TForm* form : std::exchange(DeferredCloses, {})) {
    if (Application != nullptr) Application->Dispatch(form, [form] { form->Close(); });
  }
}

}  // namespace

bool DisplayDriver::PaintingOnly() { return PaintOnlyPumpRunning; }

void DisplayDriver::CloseRequested(TForm& form) {
  if (PaintOnlyPumpRunning) {
    if (std::find(DeferredCloses.begin(), DeferredCloses.end(), &form) == DeferredCloses.end()) {
      DeferredCloses.push_back(&form);
    }
    return;
  }
  if (Application != nullptr) Application->Dispatch(&form, [&form] { form.Close(); });
}

void DisplayDriver::ForgetCloseRequest(const TForm& form) { std::erase(DeferredCloses, &form); }

void DisplayDriver::ProcessMessages(TApplication& app) {
  RunDeferredCloses();
  HandlePending(app);
}

void DisplayDriver::PaintPending(TApplication& app) {
  if (PaintOnlyPumpRunning) return;
  PaintOnlyPumpRunning = true;
  util::Cleanup painted = [] { PaintOnlyPumpRunning = false; };
  HandlePaintsOnly(app);
}

void DisplayDriver::RunMessageLoop(TApplication& app) {
  while (!app.Terminated()) {
    RunDeferredCloses();
    if (app.Terminated()) break;
    WaitAndHandle(app);
  }
}

}  // namespace ui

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
bool paintingOnly = false;
std::vector<TForm*> deferredCloses;  // in the order the user asked

void RunDeferredCloses() {
  for (TForm* form : std::exchange(deferredCloses, {})) {
    if (Application != nullptr) Application->Dispatch(form, [form] { form->Close(); });
  }
}

}  // namespace

bool DisplayDriver::PaintingOnly() { return paintingOnly; }

void DisplayDriver::CloseRequested(TForm& form) {
  if (paintingOnly) {
    if (std::find(deferredCloses.begin(), deferredCloses.end(), &form) == deferredCloses.end()) {
      deferredCloses.push_back(&form);
    }
    return;
  }
  if (Application != nullptr) Application->Dispatch(&form, [&form] { form.Close(); });
}

void DisplayDriver::ForgetCloseRequest(const TForm& form) { std::erase(deferredCloses, &form); }

void DisplayDriver::ProcessMessages(TApplication& app) {
  RunDeferredCloses();
  HandlePending(app);
}

void DisplayDriver::PaintPending(TApplication& app) {
  if (paintingOnly) return;
  paintingOnly = true;
  util::Cleanup painted = [] { paintingOnly = false; };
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

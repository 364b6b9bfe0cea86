// The timer's settings; the backend does the counting and calls Tick.
#include "ui/application.h"
#include "ui/driver.h"
#include "ui/widgets.h"
#include "util/cleanup.h"

namespace ui {

TTimer::TTimer(TForm& owner) : owner_(owner) {
  Changed();  // a timer made after the window starts counting at once
}

TTimer::~TTimer() {
  if (Driver* driver = owner_.WindowDriver()) driver->TimerDestroyed(*this);
}

void TTimer::SetInterval(unsigned milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Changed();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed();
}

void TTimer::Changed() {
  if (Driver* driver = owner_.WindowDriver()) driver->TimerChanged(*this);
}

void TTimer::Tick() {
  if (ticking_ || !enabled_ || !OnTimer) return;
  ticking_ = true;
  util::Cleanup ticked = [this] { ticking_ = false; };
  if (Application != nullptr) {
    Application->Dispatch(this, [this] { OnTimer(this); });
  } else {
    OnTimer(this);
  }
}

}  // namespace ui

#include "ui/headless/headless_driver.h"

#include <algorithm>
#include <utility>

#include "ui/application.h"

namespace ui {

void HeadlessDriver::Post(std::function<void()> event) { queue_.push_back(std::move(event)); }

void HeadlessDriver::PostCloseRequest(TForm& form) {
  Post([this, &form] {
    if (!Shown(form) || Application == nullptr) return;
    Application->Dispatch(&form, [&form] { form.Close(); });
  });
}

std::optional<std::uint64_t> HeadlessDriver::NextTickMs(const TTimer& timer) const {
  if (const ArmedTimer* armed = Armed(timer)) return armed->dueMs;
  return std::nullopt;
}

void HeadlessDriver::CreateWindow(TForm& form) { windows_.insert(&form); }

void HeadlessDriver::ShowWindow(TForm& form) {
  shown_.insert(&form);
  ++showCount_;
}

void HeadlessDriver::HideWindow(TForm& form) { shown_.erase(&form); }

void HeadlessDriver::DestroyWindow(TForm& form) {
  shown_.erase(&form);
  windows_.erase(&form);
}

void HeadlessDriver::FormChanged(TForm&) {}

void HeadlessDriver::ControlChanged(TControl& control) {
  if (control.Kind() == ControlKind::ListBox) {
    auto& listBox = static_cast<TListBox&>(control);
    listBox.TakeChangedLines();  // nothing to show them on
    KeepSelectionInView(listBox);
  }
}

void HeadlessDriver::TimerChanged(TTimer& timer) {
  Disarm(timer);
  if (timer.Runs()) {
    timers_.push_back(ArmedTimer{&timer, now_ + timer.Interval()});
  }
}

void HeadlessDriver::TimerDestroyed(TTimer& timer) { Disarm(timer); }

bool HeadlessDriver::RunOneEvent() {
  if (queue_.empty()) return false;
  auto event = std::move(queue_.front());
  queue_.pop_front();
  event();
  return true;
}

void HeadlessDriver::Fire(TTimer& timer) {
  // The next tick is counted from this one; the handler may still disable the timer.
  if (ArmedTimer* armed = Armed(timer)) armed->dueMs = now_ + timer.Interval();
  timer.Tick();
}

void HeadlessDriver::ProcessMessages(TApplication&) {
  ++pumpCount_;
  if (OnPump) OnPump(pumpCount_);
  while (RunOneEvent()) {
  }
  // Collected first: a handler may arm or disarm timers while the due ones run.
  std::vector<TTimer*> due;
  for (const ArmedTimer& armed : timers_) {
    if (armed.dueMs <= now_ && !armed.timer->Ticking()) due.push_back(armed.timer);
  }
  for (TTimer* timer : due) {
    const ArmedTimer* armed = Armed(*timer);
    if (armed != nullptr && armed->dueMs <= now_ && !timer->Ticking()) Fire(*timer);
  }
}

void HeadlessDriver::PaintPending(TApplication&) {
  ++paintCount_;
  if (OnPaint) OnPaint(paintCount_);
}

void HeadlessDriver::RunMessageLoop(TApplication& app) {
  for (;;) {
    while (!app.Terminated() && RunOneEvent()) {
    }
    if (app.Terminated()) return;
    ArmedTimer* next = nullptr;
    for (ArmedTimer& armed : timers_) {
      if (armed.timer->Ticking()) continue;
      if (next == nullptr || armed.dueMs < next->dueMs) next = &armed;
    }
    if (next == nullptr) return;                      // idle: only the user could act now
    if (StopAtMs && next->dueMs > *StopAtMs) return;  // the test has seen enough
    now_ = std::max(now_, next->dueMs);
    Fire(*next->timer);
  }
}

void HeadlessDriver::ShowError(const std::string& message) { errors_.push_back(message); }

int HeadlessDriver::VisibleItems(const TListBox& listBox) {
  return std::max(1, (listBox.Height() - 4) / listBox.ItemHeight());
}

void HeadlessDriver::KeepSelectionInView(TListBox& listBox) {
  listBox.SetTopIndex(ScrollSelectionIntoView(listBox.TopIndex(), listBox.ItemIndex(),
                                              VisibleItems(listBox), listBox.Count()));
}

HeadlessDriver::ArmedTimer* HeadlessDriver::Armed(const TTimer& timer) {
  auto it = std::find_if(timers_.begin(), timers_.end(),
                         [&](const ArmedTimer& armed) { return armed.timer == &timer; });
  return it == timers_.end() ? nullptr : &*it;
}

const HeadlessDriver::ArmedTimer* HeadlessDriver::Armed(const TTimer& timer) const {
  return const_cast<HeadlessDriver*>(this)->Armed(timer);
}

void HeadlessDriver::Disarm(const TTimer& timer) {
  std::erase_if(timers_, [&](const ArmedTimer& armed) { return armed.timer == &timer; });
}

}  // namespace ui

// A backend without a display, for tests. Events are queued by the test (Post, a close
// request) and run by the next ProcessMessages or message loop; time is virtual and moves only
// when the loop waits for a timer (or when the test moves it), so timer runs are exact and fast.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/driver.h"

namespace ui {

class HeadlessDriver : public Driver {
 public:
  HeadlessDriver() = default;
  ~HeadlessDriver() override = default;

  // --- What a test does.

  // Queues an event; the next ProcessMessages or the message loop runs it.
  void Post(std::function<void()> event);
  // Queues the user's click on the form's close box: Dispatch(form, form.Close()). As with a
  // real window, it does nothing when the form is not shown by the time it runs.
  void PostCloseRequest(TForm& form);
  // Virtual milliseconds since the driver was made.
  std::uint64_t NowMs() const { return now_; }
  // Moves virtual time on without running anything; due timers run at the next pump or loop.
  void AdvanceMs(std::uint64_t milliseconds) { now_ += milliseconds; }
  // When set, the message loop returns instead of waiting for a tick later than this time.
  std::optional<std::uint64_t> StopAtMs;
  // How many ProcessMessages calls so far.
  int PumpCount() const { return pumpCount_; }
  // Called at the start of each ProcessMessages with its 1-based index, before the queued
  // events run: an event posted here happens at exactly that pump.
  std::function<void(int pumpIndex)> OnPump;
  // How many PaintPending calls so far; each calls OnPaint with its 1-based index. Queued
  // events stay queued.
  int PaintCount() const { return paintCount_; }
  std::function<void(int paintIndex)> OnPaint;

  // --- What a test observes.

  bool Shown(const TForm& form) const { return shown_.count(&form) != 0; }
  bool HasWindow(const TForm& form) const { return windows_.count(&form) != 0; }
  int ShowCount() const { return showCount_; }  // ShowWindow calls so far, for any form
  // The virtual time of the timer's next tick, or nothing when it does not run.
  std::optional<std::uint64_t> NextTickMs(const TTimer& timer) const;
  // Messages given to ShowError (an exception that no hook took).
  const std::vector<std::string>& Errors() const { return errors_; }

  // --- Driver.

  void CreateWindow(TForm& form) override;
  void ShowWindow(TForm& form) override;
  void HideWindow(TForm& form) override;
  void DestroyWindow(TForm& form) override;
  void FormChanged(TForm& form) override;
  void ControlChanged(TControl& control) override;
  void TimerChanged(TTimer& timer) override;
  void TimerDestroyed(TTimer& timer) override;
  // Runs the queued events (and those they queue), then each timer that is due at the current
  // virtual time and is not already running.
  void ProcessMessages(TApplication& app) override;
  void PaintPending(TApplication& app) override;
  // Runs the queued events one by one, returning as soon as the application is terminated;
  // with nothing queued, advances virtual time to the earliest enabled timer and ticks it.
  // Returns when the application is terminated or when nothing is left that could happen
  // without the user (no event queued, no timer enabled, or none before StopAtMs).
  void RunMessageLoop(TApplication& app) override;
  void ShowError(const std::string& message) override;

  // Lines of a list box that fit in its client area: the height less a 2-pixel border above
  // and below, in whole items, at least one.
  static int VisibleItems(const TListBox& listBox);

 private:
  struct ArmedTimer {
    TTimer* timer;
    std::uint64_t dueMs;
  };

  bool RunOneEvent();
  void Fire(TTimer& timer);
  ArmedTimer* Armed(const TTimer& timer);
  const ArmedTimer* Armed(const TTimer& timer) const;
  void Disarm(const TTimer& timer);
  static void KeepSelectionInView(TListBox& listBox);

  std::deque<std::function<void()>> queue_;
  std::vector<ArmedTimer> timers_;  // in the order they were armed, which breaks ties
  std::set<const TForm*> windows_;
  std::set<const TForm*> shown_;
  std::vector<std::string> errors_;
  std::uint64_t now_ = 0;
  int pumpCount_ = 0;
  int paintCount_ = 0;
  int showCount_ = 0;
};

}  // namespace ui

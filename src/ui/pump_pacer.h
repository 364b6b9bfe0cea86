// The pace of the message pumps inside a long piece of work: at most one per frame of the
// display. The work goes on changing the model at every step (a received block moves the gauge
// and the speed text); only the handling of the window's events and the painting they bring
// are coalesced. A pump that comes sooner does nothing, and what it would have shown is shown
// by the next one that runs, or by the message loop.
#pragma once

#include <chrono>

namespace ui {

class PumpPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // 60 frames a second; an interval of zero lets every pump run.
  static constexpr Clock::duration kDisplayFrame =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / 60));

  explicit PumpPacer(Clock::duration interval) : interval_(interval) {}

  // Whether a pump at `now` runs: the first one does, and then one once `interval` has passed
  // since the last that ran. A clock that went back lets the pump run.
  bool Due(Clock::time_point now) {
    if (ran_ && now >= last_ && now - last_ < interval_) return false;
    ran_ = true;
    last_ = now;
    return true;
  }

  Clock::duration Interval() const { return interval_; }

 private:
  Clock::duration interval_;
  Clock::time_point last_{};
  bool ran_ = false;
};

}  // namespace ui

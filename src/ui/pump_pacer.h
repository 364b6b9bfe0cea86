// The pace of the message pumps inside a long piece of work: at most one per frame of the
// display, and never more than a quarter of the time. The work goes on changing the model at
// every step (a received block moves the gauge and the speed text); only the handling of the
// window's events and the painting they bring are coalesced. A pump that comes sooner does
// nothing, and what it would have shown is shown by the next one that runs, or by the message
// loop.
#pragma once

#include <algorithm>
#include <chrono>

namespace ui {

class PumpPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // 60 frames a second; an interval of zero lets every pump run.
  static constexpr Clock::duration kDisplayFrame =
      std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / 60));
  // A pump that took this long is followed by at least this many times as long without one.
  // Where painting is slow (a scroll bar drawn again costs Wine about 13 ms), the work would
  // otherwise do little but paint: pumps that take a frame each, one after another.
  static constexpr int kWorkPerPump = 3;

  explicit PumpPacer(Clock::duration interval) : interval_(interval) {}

  // Whether a pump at `now` runs: the first one does, and then one once the wait after the last
  // that ran is over. A clock that went back lets the pump run.
  bool Due(Clock::time_point now) const {
    if (interval_ == Clock::duration::zero() || !ran_ || now < lastEnd_) return true;
    return now - lastEnd_ >= wait_;
  }

  // Reports a pump that ran from `start` to `end`: the next waits for the interval, or for
  // kWorkPerPump times this one's length when that is longer, counted from its end.
  void Ran(Clock::time_point start, Clock::time_point end) {
    ran_ = true;
    lastEnd_ = end;
    wait_ =
        std::max(interval_, (end > start ? end - start : Clock::duration::zero()) * kWorkPerPump);
  }

  Clock::duration Interval() const { return interval_; }

 private:
  Clock::duration interval_;
  Clock::duration wait_{};
  Clock::time_point lastEnd_{};
  bool ran_ = false;
};

}  // namespace ui

// A one-line progress bar on the terminal for long transfers, redrawn in place and wiped when
// the transfer ends. It stays silent when standard error is not a terminal, and for transfers
// that end within a moment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}

  void Begin(std::string label);      // a new transfer; UTF-8 label
  void SetTotal(std::int64_t total);  // the declared length, 0 when unknown
  void Update(std::int64_t count);    // bytes received so far
  void End();                         // wipes the bar

  // The bar's text for `count` of `total` bytes (total 0: unknown) at `bytesPerSecond`.
  static std::string Render(const std::string& label, std::int64_t count, std::int64_t total,
                            double bytesPerSecond);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::string label_;
  std::int64_t total_ = 0;
  Clock::time_point start_{};
  Clock::time_point lastDraw_{};
  std::size_t drawnWidth_ = 0;  // characters of the last drawing, to wipe it
};

}  // namespace kit

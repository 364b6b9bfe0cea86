#include "kit/progress_bar.h"

#include <cstdio>

#include "kit/console.h"

namespace kit {
namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);  // short transfers draw nothing
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
constexpr std::size_t kLabelWidth = 32;

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

std::string ProgressBar::Render(const std::string& label, std::int64_t count, std::int64_t total,
                                double bytesPerSecond) {
  std::string shownLabel =
      label.size() > kLabelWidth ? "..." + label.substr(label.size() - 29) : label;
  std::string bar = "\r" + shownLabel + " [";
  if (total > 0) {
    const std::int64_t filled = count >= total ? kBarWidth : count * kBarWidth / total;
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
    char percent[16];
    std::snprintf(percent, sizeof percent, "] %3d%% ",
                  static_cast<int>(count >= total ? 100 : count * 100 / total));
    bar += percent;
  } else {
    bar.append(static_cast<std::size_t>(kBarWidth), '?');
    bar += "] ";
  }
  bar += Megabytes(static_cast<double>(count)) + ", " + Megabytes(bytesPerSecond) + "/s";
  return bar;
}

void ProgressBar::Begin(std::string label) {
  label_ = std::move(label);
  total_ = 0;
  start_ = lastDraw_ = Clock::now();
  shown_ = false;
}

void ProgressBar::SetTotal(std::int64_t total) { total_ = total; }

void ProgressBar::Update(std::int64_t count) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < kQuietStart || now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string bar = Render(label_, count, total_, static_cast<double>(count) / seconds);
  // Blanks over what a longer drawing left; no terminal control sequence is needed, so a
  // Windows console shows it as well.
  const std::size_t width = bar.size();
  if (width < drawnWidth_) bar.append(drawnWidth_ - width, ' ');
  WriteErr(bar);
  drawnWidth_ = width;
  shown_ = true;
}

void ProgressBar::End() {
  if (shown_) WriteErr("\r" + std::string(drawnWidth_, ' ') + "\r");
  shown_ = false;
  drawnWidth_ = 0;
}

}  // namespace kit

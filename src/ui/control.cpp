// Common control state and the label, whose caption is its only behaviour.
#include "ui/driver.h"
#include "ui/widgets.h"

namespace ui {

TControl::TControl(TForm& owner, ControlKind kind) : owner_(owner), kind_(kind) {}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

const TFont& TControl::Font() const { return parentFont_ ? owner_.Font() : font_; }

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parentFont_ = false;
  Changed();
}

void TControl::Changed() {
  // Before the window exists there is nothing to update: the backend reads the whole state
  // when it creates the window.
  if (Driver* driver = owner_.WindowDriver()) driver->ControlChanged(*this);
}

void TLabel::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed();
}

std::vector<std::string> CaptionLines(const std::string& caption) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const char c = caption[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < caption.size() && caption[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::string CaptionWithLfBreaks(const std::string& caption) {
  std::string text;
  const auto lines = CaptionLines(caption);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace ui

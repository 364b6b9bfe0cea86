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

}  // namespace ui

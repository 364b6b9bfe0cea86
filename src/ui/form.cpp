// The form: its own settings, its components and the close sequence.
#include "ui/application.h"
#include "ui/driver.h"
#include "ui/widgets.h"

namespace ui {

TForm::TForm() = default;

TForm::~TForm() {
  // The window goes first, while every control and timer it refers to still exists; its timers
  // stop before it, and the native counterparts go after it.
  if (driver_ != nullptr) {
    Driver* driver = driver_;
    for (const auto& component : components_) {
      if (auto* timer = dynamic_cast<TTimer*>(component.get())) driver->TimerDestroyed(*timer);
    }
    driver_ = nullptr;
    driver->DestroyWindow(*this);
    for (const auto& component : components_) {
      if (auto* control = dynamic_cast<TControl*>(component.get())) control->SetPeer(nullptr);
    }
    peer_.reset();
  }
  components_.clear();
}

void TForm::AttachWindow(Driver* driver) {
  driver_ = driver;
  for (const auto& component : components_) {
    if (auto* control = dynamic_cast<TControl*>(component.get())) driver->ControlChanged(*control);
    if (auto* timer = dynamic_cast<TTimer*>(component.get())) driver->TimerChanged(*timer);
  }
}

void TForm::Changed() {
  if (driver_ != nullptr) driver_->FormChanged(*this);
}

void TForm::SetCaption(std::string caption) {
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void TForm::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TForm::SetFont(const TFont& font) {
  font_ = font;
  Changed();
}

void TForm::Show() {
  visible_ = true;
  if (driver_ != nullptr) driver_->ShowWindow(*this);
}

void TForm::Hide() {
  visible_ = false;
  if (driver_ != nullptr) driver_->HideWindow(*this);
}

void TForm::Close() {
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);  // an exception leaves here, before anything changed
  if (action == TCloseAction::caNone) return;
  const bool isMainForm = Application != nullptr && Application->MainForm() == this;
  // A minimised window is not modelled: caMinimize keeps a secondary form as it is.
  if (isMainForm || action != TCloseAction::caMinimize) Hide();
  if (isMainForm) Application->Terminate();
}

}  // namespace ui

#include "ui/fltk/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <algorithm>
#include <cstdint>

#include "ui/application.h"
#include "ui/display_driver.h"
#include "util/gbk.h"

namespace ui::fltk {

FormWindow::FormWindow(TForm& form, int x, int y, int w, int h)
    : Fl_Double_Window(x, y, w, h), form_(form) {
  callback(OnCloseBox, this);
}

void FormWindow::OnCloseBox(Fl_Widget*, void* data) {
  // FLTK also calls the window's callback for the Escape key; a form closes only by its box.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  DisplayDriver::CloseRequested(static_cast<FormWindow*>(data)->form_);
}

LabelWidget::LabelWidget(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) { box(FL_NO_BOX); }

void LabelWidget::SetText(std::string utf8) { text_ = std::move(utf8); }

void LabelWidget::draw() {
  fl_font(labelfont(), labelsize());
  fl_color(labelcolor());
  // No '@' symbols: a caption is shown as it is.
  fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
}

GaugeWidget::GaugeWidget(const TGauge& gauge, int x, int y, int w, int h)
    : Fl_Widget(x, y, w, h), gauge_(gauge) {
  box(FL_NO_BOX);
}

void GaugeWidget::draw() {
  const int innerX = x() + 1, innerY = y() + 1;
  const int innerW = std::max(0, w() - 2), innerH = std::max(0, h() - 2);
  const int percent = gauge_.PercentDone();
  const int filled = static_cast<int>(std::int64_t{innerW} * percent / 100);

  fl_color(FL_BLACK);
  fl_rect(x(), y(), w(), h());
  fl_color(FL_WHITE);
  fl_rectf(innerX, innerY, innerW, innerH);
  const Fl_Color fill = fl_rgb_color(0x00, 0x00, 0xC0);
  fl_color(fill);
  fl_rectf(innerX, innerY, filled, innerH);

  const std::string text = std::to_string(percent) + "%";
  fl_font(labelfont(), labelsize());
  fl_push_clip(innerX + filled, innerY, innerW - filled, innerH);
  fl_color(FL_BLACK);
  fl_draw(text.c_str(), innerX, innerY, innerW, innerH, FL_ALIGN_CENTER, nullptr, 0);
  fl_pop_clip();
  fl_push_clip(innerX, innerY, filled, innerH);
  fl_color(FL_WHITE);
  fl_draw(text.c_str(), innerX, innerY, innerW, innerH, FL_ALIGN_CENTER, nullptr, 0);
  fl_pop_clip();
}

ListBoxWidget::ListBoxWidget(TListBox& listBox, int x, int y, int w, int h)
    : Fl_Browser_(x, y, w, h), listBox_(listBox), itemHeight_(listBox.ItemHeight()) {
  type(FL_HOLD_BROWSER);
  box(FL_DOWN_BOX);
  color(FL_WHITE);
  selection_color(fl_rgb_color(0x00, 0x00, 0x80));
  has_scrollbar(VERTICAL);
  callback(OnSelect, this);
  when(FL_WHEN_CHANGED);
}

void* ListBoxWidget::item_first() const { return ItemIfShown(0); }
void* ListBoxWidget::item_next(void* item) const { return ItemIfShown(IndexOf(item) + 1); }
void* ListBoxWidget::item_prev(void* item) const { return ItemIfShown(IndexOf(item) - 1); }
void* ListBoxWidget::item_last() const { return ItemIfShown(shown_ - 1); }
void* ListBoxWidget::item_at(int index) const { return ItemIfShown(index - 1); }
int ListBoxWidget::item_height(void*) const { return itemHeight_; }
// Only the vertical scroll bar is ever shown, so no line needs measuring.
int ListBoxWidget::item_width(void*) const { return 0; }
int ListBoxWidget::full_height() const { return shown_ * itemHeight_; }
int ListBoxWidget::incr_height() const { return itemHeight_; }

int ListBoxWidget::ShownCount() const {
  int count = 0;
  for (void* item = item_first(); item != nullptr; item = item_next(item)) ++count;
  return count;
}

// Shown as it is, '@' signs included: the browser gives no meaning to any byte of a line.
std::string ListBoxWidget::ShownText(int index) const {
  return util::GbkToUtf8(listBox_.Line(index));
}

int ListBoxWidget::SelectedIndex() const { return selection() ? IndexOf(selection()) : -1; }

void ListBoxWidget::item_draw(void* item, int x, int y, int w, int h) const {
  // As FLTK's own text browser draws a line: three pixels in, in the contrasting colour on the
  // selection's background (which the base class has filled).
  Fl_Color colour = textcolor();
  if (item == selection()) colour = fl_contrast(colour, selection_color());
  if (!active_r()) colour = fl_inactive(colour);
  fl_font(textfont(), textsize());
  fl_color(colour);
  fl_draw(ShownText(IndexOf(item)).c_str(), x + 3, y, w - 6, h, FL_ALIGN_LEFT, nullptr, 0);
}

void ListBoxWidget::OnSelect(Fl_Widget*, void* data) {
  auto* self = static_cast<ListBoxWidget*>(data);
  const int index = self->SelectedIndex();
  if (Application != nullptr) {
    Application->Dispatch(&self->listBox_, [self, index] { self->listBox_.SetItemIndex(index); });
  }
}

void ListBoxWidget::Sync() {
  if (itemHeight_ != listBox_.ItemHeight()) {
    itemHeight_ = listBox_.ItemHeight();
    new_list();  // every line is measured again
  }
  // The lines are drawn from the model, so adding and marking a line cost only a redraw; a model
  // that was cleared starts the browser afresh, forgetting lines it no longer has.
  const int count = listBox_.Count();
  if (count < shown_) {
    new_list();
    position(0);
  }
  shown_ = count;
  listBox_.TakeChangedLines();
  const int selected = listBox_.ItemIndex();
  if (selected < 0) {
    deselect();
  } else {
    // Selecting scrolls FLTK's own way (it may centre the line); the model's rule is to scroll
    // no further than needed, so the view is put back first.
    const int before = position();
    select(ItemOf(selected), 1, 0);
    position(before);
    ScrollIntoView(selected);
  }
  listBox_.SetTopIndex(position() / itemHeight_);
  redraw();
}

void ListBoxWidget::ScrollIntoView(int index) {
  // Every line has the same height, so the scroll position tells the first line shown. The
  // height inside the frame is taken from the box, not from bbox(), which counts a horizontal
  // scroll bar until the first drawing has found that none is needed (none ever is).
  const int rows = (h() - Fl::box_dh(box())) / itemHeight_;
  const int top = position() / itemHeight_;
  position(ScrollSelectionIntoView(top, index, rows, listBox_.Count()) * itemHeight_);
}

}  // namespace ui::fltk

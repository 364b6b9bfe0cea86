// The FLTK widgets that show the model's window and controls.
#pragma once

#include <FL/Fl_Browser_.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <cstdint>
#include <string>

#include "ui/widgets.h"

namespace ui::fltk {

// The client area of a form. Its close box posts the user's close to the form instead of
// hiding the window.
class FormWindow : public Fl_Double_Window {
 public:
  FormWindow(TForm& form, int x, int y, int w, int h);
  TForm& Form() const { return form_; }

 private:
  static void OnCloseBox(Fl_Widget* widget, void* data);
  TForm& form_;
};

// A label's caption, drawn from the top left without a background and without clipping, so
// that a longer caption runs on past the designed size as an auto-sized label does. The window
// is redrawn as a whole when the caption changes.
class LabelWidget : public Fl_Widget {
 public:
  LabelWidget(int x, int y, int w, int h);
  void SetText(std::string utf8);  // LF breaks the line

 protected:
  void draw() override;

 private:
  std::string text_;
};

// A horizontal bar on white in a black frame, with its percentage centred, black over the
// empty part and white over the filled part.
class GaugeWidget : public Fl_Widget {
 public:
  GaugeWidget(const TGauge& gauge, int x, int y, int w, int h);

 protected:
  void draw() override;

 private:
  const TGauge& gauge_;
};

// A single-selection list whose lines all have the model's item height. It holds no copy of the
// lines: each one shown is drawn from the model's text, as the Win32 list box of no data does,
// so a list of 100 000 lines costs the browser nothing per line.
class ListBoxWidget : public Fl_Browser_ {
 public:
  ListBoxWidget(TListBox& listBox, int x, int y, int w, int h);
  // Brings the lines, the selection and the item height in line with the model, scrolls the
  // selection into view and reports the first line shown back to the model.
  void Sync();

  // What the browser holds and shows: its number of lines, the text it draws for a line (UTF-8)
  // and the selected line (-1 for none).
  int ShownCount() const;
  std::string ShownText(int index) const;
  int SelectedIndex() const;

 protected:
  void* item_first() const override;
  void* item_next(void* item) const override;
  void* item_prev(void* item) const override;
  void* item_last() const override;
  void* item_at(int index) const override;
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
  int full_height() const override;
  int incr_height() const override;

 private:
  static void OnSelect(Fl_Widget* widget, void* data);
  void ScrollIntoView(int index);
  // An item is the line's index plus one, so that no line is the null item.
  static void* ItemOf(int index) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(index) + 1);
  }
  static int IndexOf(const void* item) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(item) - 1);
  }
  void* ItemIfShown(int index) const {
    return index >= 0 && index < shown_ ? ItemOf(index) : nullptr;
  }

  TListBox& listBox_;
  int itemHeight_;
  int shown_ = 0;  // the model's lines the browser has been told of
};

}  // namespace ui::fltk

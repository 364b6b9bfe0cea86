// The FLTK widgets that show the model's window and controls.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Widget.H>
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

// A single-selection list whose lines all have the model's item height.
class ListBoxWidget : public Fl_Hold_Browser {
 public:
  ListBoxWidget(TListBox& listBox, int x, int y, int w, int h);
  // Brings the lines, the selection and the item height in line with the model, scrolls the
  // selection into view and reports the first line shown back to the model.
  void Sync();

 protected:
  int item_height(void* item) const override;

 private:
  static void OnSelect(Fl_Widget* widget, void* data);
  void ScrollIntoView(int index);

  TListBox& listBox_;
  int itemHeight_;
};

}  // namespace ui::fltk

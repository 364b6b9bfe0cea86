// How the model's fonts, colours and window frame map onto FLTK.
#pragma once

#include <FL/Enumerations.H>
#include <string>

#include "ui/widgets.h"

namespace ui::fltk {

// A form's size is its outer frame at 96 dpi, as on Windows with the classic sizable frame: a
// 4-pixel border on every side and a 19-pixel title bar. The FLTK window is the client area
// only (the window manager draws the frame), so it gets the form's size less those pixels.
constexpr int kFrameBorder = 4;
constexpr int kTitleBar = 19;
inline int ClientWidth(const TForm& form) { return form.Width() - 2 * kFrameBorder; }
inline int ClientHeight(const TForm& form) { return form.Height() - 2 * kFrameBorder - kTitleBar; }

struct FlFont {
  Fl_Font face;
  Fl_Fontsize size;
  Fl_Color color;
};

// The FLTK face for every text of the window: a CJK font found through fontconfig (the texts
// are Chinese whatever the font name says), or FLTK's default face when none is installed.
Fl_Font TextFace();
// The fontconfig family of that face; empty when none is installed.
const std::string& TextFamily();
FlFont ToFlFont(const TFont& font);

// A COLORREF (0x00BBGGRR), or a system colour with its 0xFF000000 flag, as an FLTK colour.
Fl_Color ToFlColor(TColor color);

}  // namespace ui::fltk

#include "ui/fltk/fltk_style.h"

#include <fontconfig/fontconfig.h>

#include <FL/Fl.H>
#include <cstdlib>
#include <string>

namespace ui::fltk {
namespace {

// Families that hold the GB2312 characters, most wanted first: the window's font, 宋体 (SimSun),
// is a Song (serif) face, so Song faces come before the Hei (sans) ones.
constexpr const char* kCjkFamilies[] = {"SimSun",
                                        "\xE5\xAE\x8B\xE4\xBD\x93" /* 宋体, UTF-8 */,
                                        "AR PL UMing CN",
                                        "Noto Serif CJK SC",
                                        "WenQuanYi Zen Hei",
                                        "Noto Sans CJK SC",
                                        "WenQuanYi Micro Hei",
                                        "Droid Sans Fallback"};

bool FamilyInstalled(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Any family that covers simplified Chinese, for a system without the preferred ones.
std::string AnyChineseFamily(FcConfig* config) {
  std::string family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  if (fonts != nullptr && fonts->nfont > 0) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch) {
      family = reinterpret_cast<const char*>(name);
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return family;
}

std::string FindCjkFamily() {
  if (!FcInit()) return {};
  FcConfig* config = FcConfigGetCurrent();
  for (const char* family : kCjkFamilies) {
    if (FamilyInstalled(config, family)) return family;
  }
  return AnyChineseFamily(config);
}

}  // namespace

const std::string& TextFamily() {
  static const std::string family = FindCjkFamily();
  return family;
}

namespace {

Fl_Font LoadTextFace() {
  const std::string& family = TextFamily();
  if (family.empty()) return FL_HELVETICA;
  // FLTK keeps the pointer; the leading space asks for the regular style.
  static const std::string flName = " " + family;
  Fl::set_font(FL_FREE_FONT, flName.c_str());
  return FL_FREE_FONT;
}

}  // namespace

Fl_Font TextFace() {
  static const Fl_Font face = LoadTextFace();
  return face;
}

FlFont ToFlFont(const TFont& font) {
  // A negative height is the character height in pixels, which is FLTK's size; a positive one
  // is the cell height, close enough to it for the sizes a window uses.
  int size = std::abs(font.Height);
  if (size == 0) size = 12;
  return FlFont{TextFace(), static_cast<Fl_Fontsize>(size), ToFlColor(font.Color)};
}

Fl_Color ToFlColor(TColor color) {
  if ((color & 0xFF000000u) != 0) {
    switch (color & 0xFFu) {
      case 5:  // window background
        return FL_WHITE;
      case 8:  // window text
        return FL_BLACK;
      case 13:  // highlight
        return fl_rgb_color(0x00, 0x78, 0xD7);
      case 15:  // button face
        return fl_rgb_color(0xF0, 0xF0, 0xF0);
      default:
        return fl_rgb_color(0xF0, 0xF0, 0xF0);
    }
  }
  return fl_rgb_color(static_cast<uchar>(color & 0xFF), static_cast<uchar>((color >> 8) & 0xFF),
                      static_cast<uchar>((color >> 16) & 0xFF));
}

}  // namespace ui::fltk

#if defined(__SANITIZE_ADDRESS__)
// FLTK keeps every font it opens (through Xft and fontconfig) until the process ends, by design;
// the leak checker of a sanitizer build is told so, for every program that looks up or shows
// a face.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n";
}
#endif

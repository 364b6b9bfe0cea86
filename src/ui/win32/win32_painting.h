// Drawing of what the window paints itself (labels and gauges), and the GDI fonts and colours
// of the widget model.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "os/windows_win.h"
#include "ui/widgets.h"

namespace ui::win32 {

// A COLORREF for a colour of the model; system colours come from the running system.
COLORREF ToColorRef(TColor color);

// The caption as the text DrawText shows: every line break (CR, LF or CR LF) as CR LF.
std::wstring CaptionText(const std::string& caption);

// One GDI font per distinct face, height and character set, owned until the cache ends.
class FontCache {
 public:
  FontCache() = default;
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  HFONT Get(const TFont& font);

 private:
  std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
};

void DrawLabel(HDC dc, const TLabel& label, FontCache& fonts);
// A bordered bar filled up to the percentage, with the percentage written across it.
void DrawGauge(HDC dc, const TGauge& gauge, FontCache& fonts);

}  // namespace ui::win32

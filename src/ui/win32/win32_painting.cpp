#include "ui/win32/win32_painting.h"

#include <algorithm>
#include <cstdint>

#include "util/gbk_wide_win.h"
#include "util/lines.h"

namespace ui::win32 {

namespace {

constexpr COLORREF kGaugeBorder = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kGaugeBack = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kGaugeFill = RGB(0x00, 0x00, 0xC0);

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// Writes `text` centred in `box`, in `color`, only inside `clip`.
void DrawClippedCentred(HDC dc, const std::wstring& text, RECT box, const RECT& clip,
                        COLORREF color) {
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  RestoreDC(dc, saved);
}

}  // namespace

COLORREF ToColorRef(TColor color) {
  if ((color & 0xFF000000u) != 0) return GetSysColor(static_cast<int>(color & 0xFFu));
  return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

std::wstring CaptionText(const std::string& caption) {
  // DrawText breaks lines at CR LF reliably on every system; a lone CR or LF is made one.
  return util::GbkToWide(util::WithLineBreaks(caption, "\r\n"));
}

FontCache::~FontCache() {
  for (auto& entry : fonts_) DeleteObject(entry.second);
}

// The face name handed to the font mapper. A Chinese family name is given in its English
// form, which matches on every system locale; the localized one may not outside Chinese ones.
static std::wstring FaceName(const std::string& gbkName) {
  if (gbkName == "\xCB\xCE\xCC\xE5") return L"SimSun";  // 宋体
  return util::GbkToWide(gbkName);
}

HFONT FontCache::Get(const TFont& font) {
  const auto key = std::make_tuple(font.Name, font.Height, font.Charset);
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  const std::wstring face = FaceName(font.Name).substr(0, LF_FACESIZE - 1);
  HFONT created =
      CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                  static_cast<BYTE>(font.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  if (created == nullptr) created = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, created);
  return created;
}

void DrawLabel(HDC dc, const TLabel& label, FontCache& fonts) {
  const std::wstring text = CaptionText(label.Caption());
  if (text.empty()) return;
  const int saved = SaveDC(dc);
  SelectObject(dc, fonts.Get(label.Font()));
  SetTextColor(dc, ToColorRef(label.Font().Color));
  SetBkMode(dc, TRANSPARENT);
  // The label grows with its text, as a label sized to its caption does: the bounds give its
  // top left corner, and longer text runs on past its width.
  RECT box{label.Left(), label.Top(), label.Left() + std::max(label.Width(), 1),
           label.Top() + std::max(label.Height(), 1)};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS);
  RestoreDC(dc, saved);
}

void DrawGauge(HDC dc, const TGauge& gauge, FontCache& fonts) {
  const RECT outer{gauge.Left(), gauge.Top(), gauge.Left() + gauge.Width(),
                   gauge.Top() + gauge.Height()};
  if (outer.right <= outer.left || outer.bottom <= outer.top) return;
  FillSolid(dc, outer, kGaugeBorder);
  RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  if (inner.right <= inner.left || inner.bottom <= inner.top) return;
  FillSolid(dc, inner, kGaugeBack);

  const int percent = gauge.PercentDone();
  const int innerWidth = inner.right - inner.left;
  const int filled = static_cast<int>(std::int64_t{innerWidth} * std::clamp(percent, 0, 100) / 100);
  const RECT bar{inner.left, inner.top, inner.left + filled, inner.bottom};
  FillSolid(dc, bar, kGaugeFill);

  // The percentage reads dark on the empty part and light on the bar.
  const std::wstring text = std::to_wstring(percent) + L"%";
  const int saved = SaveDC(dc);
  SelectObject(dc, fonts.Get(gauge.Font()));
  SetBkMode(dc, TRANSPARENT);
  const RECT rest{bar.right, inner.top, inner.right, inner.bottom};
  DrawClippedCentred(dc, text, inner, rest, kGaugeBorder);
  DrawClippedCentred(dc, text, inner, bar, kGaugeBack);
  RestoreDC(dc, saved);
}

}  // namespace ui::win32

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "util/gbk.h"
#include "util/gbk_bytes.h"
#include "util/gbk_wide_win.h"
#include "util/utf8.h"

namespace util {

namespace {

constexpr UINT kGbkCodePage = 936;
constexpr wchar_t kReplacement = 0xFFFD;

// Converts `gbk` whole when every byte belongs to a character; false otherwise.
bool ConvertStrict(std::string_view gbk, std::wstring& out) {
  const int length = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(),
                                         static_cast<int>(gbk.size()), nullptr, 0);
  if (length <= 0) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length));
  MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()),
                      out.data() + start, length);
  return true;
}

// Character by character, so that each byte that starts no character becomes U+FFFD and the
// conversion goes on with the byte after it.
void ConvertMarkingBadBytes(std::string_view gbk, std::wstring& out) {
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte < 0x80) {
      out += static_cast<wchar_t>(byte);
      ++i;
      continue;
    }
    const std::size_t size =
        IsGbkPairAt(gbk, i) ? 2 : 1;  // 0x80 and lone bytes may be characters of their own
    if (ConvertStrict(gbk.substr(i, size), out)) {
      i += size;
    } else {
      out += kReplacement;
      ++i;
    }
  }
}

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
  std::wstring out;
  try {
    if (gbk.empty() || ConvertStrict(gbk, out)) return out;
    out.clear();
    ConvertMarkingBadBytes(gbk, out);
  } catch (...) {
    // Only allocation can fail; what was converted so far is kept.
  }
  return out;
}

std::string WideToGbk(std::wstring_view wide) {
  std::string out;
  try {
    // Code page 936 holds no character outside the basic plane: a surrogate pair, like a lone
    // surrogate, stands for one character that becomes one "?".
    std::wstring plane;
    plane.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
      if (!IsSurrogate(wide[i])) {
        plane += wide[i];
        continue;
      }
      if (wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF) {
        ++i;
      }
      plane += kReplacement;
    }
    if (plane.empty()) return out;
    // No best-fit mapping: a character GBK lacks becomes "?", never a look-alike letter.
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(plane.size());
    const int length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, plane.data(), size,
                                           nullptr, 0, "?", &usedDefault);
    if (length <= 0) return out;
    out.resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, plane.data(), size, out.data(), length,
                        "?", &usedDefault);
  } catch (...) {
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  try {
    return WideToUtf8(GbkToWide(gbk));
  } catch (...) {
    return std::string();  // only allocation can fail
  }
}

std::string Utf8ToGbk(std::string_view utf8) {
  try {
    // Each byte that is not UTF-8 becomes a U+FFFD, and each character outside the basic
    // plane a surrogate pair: either becomes one "?".
    return WideToGbk(Utf8ToWide(utf8));
  } catch (...) {
    return std::string();
  }
}

}  // namespace util

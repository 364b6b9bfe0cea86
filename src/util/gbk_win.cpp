#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "util/gbk.h"

namespace util {

namespace {

constexpr UINT kGbkCodePage = 936;
constexpr wchar_t kReplacement = 0xFFFD;

bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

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
    const bool pair = IsLeadByte(byte) && i + 1 < gbk.size() &&
                      IsTrailByte(static_cast<unsigned char>(gbk[i + 1]));
    const std::size_t size = pair ? 2 : 1;  // 0x80 and lone bytes may be characters of their own
    if (ConvertStrict(gbk.substr(i, size), out)) {
      i += size;
    } else {
      out += kReplacement;
      ++i;
    }
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the well-formed UTF-8 sequence at `text[i]` and its length; length 0 when
// the bytes there are no such sequence (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned char secondMin = 0x80, secondMax = 0xBF;
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) secondMin = 0xA0;
    if (lead == 0xED) secondMax = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) secondMin = 0x90;
    if (lead == 0xF4) secondMax = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  if (byte(1) < secondMin || byte(1) > secondMax) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    c = (c << 6) | (byte(k) & 0x3F);
  }
  return length;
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
  std::string out;
  try {
    const std::wstring wide = GbkToWide(gbk);
    out.reserve(wide.size() * 3);
    // Code page 936 yields basic-plane characters only, so there are no surrogates to pair.
    for (wchar_t c : wide) AppendUtf8(static_cast<char32_t>(c), out);
  } catch (...) {
  }
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::wstring wide;
  try {
    wide.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
      char32_t c = 0;
      const std::size_t length = DecodeUtf8(utf8, i, c);
      if (length == 0) {
        wide += kReplacement;  // each byte that is not UTF-8 becomes one "?"
        ++i;
        continue;
      }
      wide += c < 0x10000 ? static_cast<wchar_t>(c) : kReplacement;
      i += length;
    }
  } catch (...) {
    return std::string();
  }
  return WideToGbk(wide);
}

}  // namespace util

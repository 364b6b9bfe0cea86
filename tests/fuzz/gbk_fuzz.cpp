// Texts crossing the program's edge in both directions: GBK bytes from the list or an archive
// shown or used as names, and UTF-8 names coming back from the system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/gbk.h"

namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // GBK to UTF-8: always well-formed, and every character that came through whole comes back.
  const std::string utf8 = util::GbkToUtf8(input);
  FUZZ_CHECK(IsUtf8(utf8));
  if (utf8.find(kReplacement) == std::string::npos) {
    FUZZ_CHECK(util::GbkToUtf8(util::Utf8ToGbk(utf8)) == utf8);
  }

  // UTF-8 to GBK: always text that reads back without a bad byte.
  const std::string gbk = util::Utf8ToGbk(input);
  const std::string back = util::GbkToUtf8(gbk);
  FUZZ_CHECK(IsUtf8(back));
  FUZZ_CHECK(back.find(kReplacement) == std::string::npos);
  if (IsUtf8(input)) FUZZ_CHECK(gbk.size() <= input.size() * 2);
  return 0;
}

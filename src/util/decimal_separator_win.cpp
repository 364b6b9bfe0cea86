#include <windows.h>

#include <string>

#include "util/decimal_separator.h"
#include "util/gbk_wide_win.h"

namespace util {
namespace {

// The user's regional decimal symbol (up to three characters), as GBK; a point when there is
// none or GBK cannot hold it.
std::string ReadDecimalSeparator() {
  wchar_t symbol[8] = {};
  const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8);
  if (length <= 1) return ".";
  const std::wstring_view wide(symbol, static_cast<std::size_t>(length - 1));
  std::string gbk = WideToGbk(wide);
  // WideToGbk writes "?" for what GBK cannot hold.
  if (gbk.empty() || (gbk.find('?') != std::string::npos && wide.find(L'?') == wide.npos)) {
    return ".";
  }
  return gbk;
}

// Read once, when the program starts, as the settings stood then.
[[maybe_unused]] const std::string_view kReadAtStart = DecimalSeparator();

}  // namespace

std::string_view DecimalSeparator() {
  static const std::string separator = ReadDecimalSeparator();
  return separator;
}

}  // namespace util

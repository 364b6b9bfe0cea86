// Conversion between the program's GBK texts and the UTF-16 texts of the Windows wide-character
// calls. Like the conversions of util/gbk.h, used only at the program's edges; neither throws.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Bytes that do not form a GBK character each become U+FFFD; characters GBK cannot hold, "?".
std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);

}  // namespace util

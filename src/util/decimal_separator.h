// The decimal sign of the texts the program shows (ByteSizeToStr).
#pragma once

#include <string_view>

namespace util {

// On Windows, the decimal symbol of the user's regional settings, read once at start, as GBK (a
// point when GBK cannot hold it); elsewhere a point.
std::string_view DecimalSeparator();

}  // namespace util

// Conversion between the program's GBK (code page 936) texts and the encodings that the
// platform's calls and the display expect. Texts stay GBK inside the program; these are used
// only at its edges. None of them throws. (On Windows, util/gbk_wide_win.h adds the UTF-16 forms.)
#pragma once

#include <string>
#include <string_view>

namespace util {

// Bytes that do not form a GBK character (a bad trail byte, a lead byte cut off at the end, a
// byte no character starts with) each become U+FFFD, and the conversion goes on after them.
std::string GbkToUtf8(std::string_view gbk);

// Characters GBK cannot hold, and bytes that are not UTF-8, each become "?".
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace util

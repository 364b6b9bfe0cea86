// UTF-8 to and from the UTF-16 texts of the Windows wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace kit {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace kit

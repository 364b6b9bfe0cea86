// Bytes written into an address: each byte a caller does not keep as it is goes as "%" and two
// upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace util {

std::string PercentEncode(std::string_view bytes, bool (*keeps)(unsigned char));

}  // namespace util

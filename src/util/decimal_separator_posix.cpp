#include "util/decimal_separator.h"

namespace util {

// The program's own texts never follow the C library's locale: a point, always.
std::string_view DecimalSeparator() { return "."; }

}  // namespace util

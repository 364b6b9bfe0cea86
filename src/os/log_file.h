// A log file that grows by whole lines and stays bounded: once a line would take it past its
// limit, the file becomes "<name>.1" (in place of the one before) and a new one begins, so at
// most twice the limit is ever kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Appends `line` and a LF to the file at `path` (GBK, as the program holds paths), creating it
// when missing; the folder must exist. The file is open only while the line is written. Throws
// FileError.
void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit);

}  // namespace os

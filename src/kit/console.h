// The kit's terminal: texts are UTF-8 inside the kit and reach the console in the form it
// takes (UTF-16 through the console calls on Windows, the bytes as they are elsewhere).
#pragma once

#include <string_view>

namespace kit {

void WriteOut(std::string_view utf8);  // standard output
void WriteErr(std::string_view utf8);  // standard error

// Whether standard error is a terminal, where a progress bar may be drawn.
bool ErrIsTerminal();

}  // namespace kit

// The kit's terminal and command line: texts are UTF-8 inside the kit, and come from the command
// line and reach the console in the form the platform uses (UTF-16 through the wide calls on
// Windows, the bytes as they are elsewhere).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

void WriteOut(std::string_view utf8);  // standard output
void WriteErr(std::string_view utf8);  // standard error

// Whether standard error is a terminal, where a progress bar may be drawn.
bool ErrIsTerminal();

// The arguments after the program's name. On Windows they are read anew from the wide command
// line, so that names no ANSI code page holds arrive intact; elsewhere they are taken as the
// UTF-8 bytes the system passes.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace kit

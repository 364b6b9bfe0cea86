// The kit's command line as UTF-8 texts, whatever form the platform hands it over in.
#pragma once

#include <string>
#include <vector>

namespace kit {

// The arguments after the program's name. On Windows they are read anew from the wide command
// line, so that names no ANSI code page holds arrive intact; elsewhere they are taken as the
// UTF-8 bytes the system passes.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace kit

// Running another program to its end, as the kit does with the storage tool it publishes
// through.
#pragma once

#include <string>
#include <vector>

namespace kit {

// Runs `program` (UTF-8; searched for in PATH when it names no folder) with `arguments`, each
// passed as one argument whatever it holds, with the kit's standard streams (or, `quiet`, with
// its output discarded), and waits for it. Its exit status, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               bool quiet = false);

}  // namespace kit

#include "os/files_platform.h"

namespace os {

// A file held open is replaced all the same on POSIX: nobody needs to be named.
std::string ProgramsHolding(const std::filesystem::path&) { return std::string(); }

}  // namespace os

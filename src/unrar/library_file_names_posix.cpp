#include "unrar/library_file_names.h"

namespace unrar {

// Debian installs the versioned name; the bare one comes with its development package or with a
// copy placed beside the updater.
std::vector<std::string> LibraryFileNames() { return {"libunrar.so", "libunrar.so.5"}; }

}  // namespace unrar

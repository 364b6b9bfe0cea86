#include "unrar/library_file_names.h"

namespace unrar {

std::vector<std::string> LibraryFileNames() { return {"unrar.dll"}; }

}  // namespace unrar

// Loads the unrar library through the program's own search and prints what RARGetDllVersion
// answers (-1 when no library was found).
#include <cstdio>

#include "unrar/unrar_binding.h"

int main() {
  unrar::LoadUnRarLibrary();
  std::printf("%d\n", unrar::RARGetDllVersion ? unrar::RARGetDllVersion() : -1);
  unrar::FreeUnRarLibrary();
  return 0;
}

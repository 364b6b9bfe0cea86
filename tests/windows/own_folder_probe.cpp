// Started from a folder of its own by the platform tests: writes to own-folder.txt, beside
// itself, whether the program's own library search finds the unrar.dll there, on a volume that
// keeps no short names.
#include <fstream>
#include <string>

#include "os/files.h"
#include "test_seam.h"
#include "unrar/unrar_binding.h"

int main() {
  const test_support::TestSeam noShortNames(os::SetShortNamesUnavailableForTesting, true);
  unrar::LoadUnRarLibrary();
  const bool loaded = unrar::UnRarLoaded();
  std::ofstream(os::ExecutableFolder() / "own-folder.txt", std::ios::binary)
      << "loaded=" << (loaded ? "1" : "0") << "\r\n";
  return 0;
}

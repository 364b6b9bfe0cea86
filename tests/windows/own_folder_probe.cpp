// Started from a folder of its own by the platform tests: writes to own-folder.txt, beside
// itself, whether the program's path names its folder faithfully and unrar.dll there loads.
#include <cstdio>
#include <string>

#include "os/files.h"
#include "os/library.h"

int main() {
  const std::string folder = os::ExtractFilePath(os::ExecutablePath());
  const bool loaded = static_cast<bool>(os::LoadedLibrary::LoadFromPath(folder + "unrar.dll"));
  std::string text = std::string("loaded=") + (loaded ? "1" : "0") + "\r\n";
  os::WriteWholeFile(folder + "own-folder.txt", text);
  return 0;
}

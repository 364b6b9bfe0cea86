// Waits until the updater's window is on the screen, for the list benchmark under Wine, where
// the program's windows are no windows of the X display. Writes the file named by its argument
// once it is watching, and ends when a visible updater window exists (status 0) or after five
// minutes (status 1).
// Usage: window_probe <ready-file>
#include <cstdio>

#include "os/windows_win.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::FILE* ready = std::fopen(argv[1], "w")) std::fclose(ready);
  for (DWORD start = GetTickCount(); GetTickCount() - start < 300000; Sleep(5)) {
    HWND window = FindWindowW(L"UpdaterFormWindow", nullptr);
    if (window != nullptr && IsWindowVisible(window)) return 0;
  }
  return 1;
}

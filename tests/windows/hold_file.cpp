// Stands in for a program of the game that is running while the updater replaces it, such as a
// launcher that updates itself: its own executable is in use for as long as it runs, and it holds
// the file it is given open without leave to rename or delete it.
// Usage: hold_file.exe FILE   (runs until a file named "release" appears in its working
//   directory, at most a minute; makes "holding" there once the file is held)
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileW(L"holding", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  for (int waited = 0; waited < 60000; waited += 50) {
    if (GetFileAttributesW(L"release") != INVALID_FILE_ATTRIBUTES) break;
    Sleep(50);
  }
  CloseHandle(held);
  return 0;
}

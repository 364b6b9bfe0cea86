// Stands in for the game executable in the Windows tests: each start appends one line to
// game-started.txt in its working directory, telling how it was started, and ends at once.
#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool hasOutput = out != nullptr && out != INVALID_HANDLE_VALUE;

  HANDLE file = CreateFileW(L"game-started.txt", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "show=%d stdout=%d\r\n", show, hasOutput);
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  return 0;
}

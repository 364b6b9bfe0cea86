// Asks the updater's window to close from another program: "post" queues WM_CLOSE as the
// close box does in the end, "send" delivers it at the window's next look at its queue, as
// the system's "End task" does.
// Usage: close_window.exe post|send [MARKER]   (exit status 1 when no updater window is found)
// MARKER, when given, is a file made just before the message goes, for timing what follows.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3 ||
      (std::wcscmp(argv[1], L"post") != 0 && std::wcscmp(argv[1], L"send") != 0)) {
    std::fprintf(stderr, "usage: close_window.exe post|send [MARKER]\n");
    return 2;
  }
  HWND window = FindWindowW(L"UpdaterFormWindow", nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "close_window: no updater window\n");
    return 1;
  }
  if (argc == 3) {
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  }
  if (std::wcscmp(argv[1], L"post") == 0) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    // Returns once the window has taken the message, or after the time-out.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result);
  }
  return 0;
}

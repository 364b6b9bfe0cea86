// Asks the updater's window to close from another program: "post" queues WM_CLOSE as the
// close box does in the end, "send" delivers it at the window's next look at its queue, as
// the system's "End task" does.
// Usage: close_window.exe post|send [--marker FILE] [--after PATH]
//   (exit status 1 when no updater window is found)
// --marker FILE: a file made just before the message goes, for timing what follows.
// --after PATH: the message goes as soon as PATH exists (within a minute), so that a helper
//   started early is ready at a moment that its own start under Wine could miss.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const wchar_t* marker = nullptr;
  const wchar_t* after = nullptr;
  bool usage =
      argc < 2 || (std::wcscmp(argv[1], L"post") != 0 && std::wcscmp(argv[1], L"send") != 0);
  for (int i = 2; !usage && i < argc; i += 2) {
    if (i + 1 >= argc) {
      usage = true;
    } else if (std::wcscmp(argv[i], L"--marker") == 0) {
      marker = argv[i + 1];
    } else if (std::wcscmp(argv[i], L"--after") == 0) {
      after = argv[i + 1];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: close_window.exe post|send [--marker FILE] [--after PATH]\n");
    return 2;
  }
  if (after != nullptr) {
    for (int i = 0; i < 6000 && GetFileAttributesW(after) == INVALID_FILE_ATTRIBUTES; ++i) {
      Sleep(10);
    }
  }
  HWND window = FindWindowW(L"UpdaterFormWindow", nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "close_window: no updater window\n");
    return 1;
  }
  if (marker != nullptr) {
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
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

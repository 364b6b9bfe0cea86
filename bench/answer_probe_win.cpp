// Watches how soon the updater's window answers, for the archive benchmark under Wine: once the
// window is on the screen it sends it WM_NULL every 10 ms and waits for the answer, as the
// system does before it calls a window "not responding", until the window is gone. With
// --close-after, it also asks the window to close (WM_CLOSE, as the close box does) that many
// milliseconds after the file or folder --when exists, and times how soon the window goes (no
// longer visible, watched for every millisecond).
// Writes one line to <result-file>: "longest <ms> probes <n> close <ms or -1>".
// Usage: answer_probe <ready-file> <result-file> [--when PATH --close-after MS]
#include <cstdio>
#include <cwchar>
#include <string>

#include "os/windows_win.h"

namespace {

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 7) return 2;
  const wchar_t* when = nullptr;
  double closeAfterMs = -1;
  if (argc == 7) {
    if (std::wcscmp(argv[3], L"--when") != 0 || std::wcscmp(argv[5], L"--close-after") != 0) {
      return 2;
    }
    when = argv[4];
    closeAfterMs = std::wcstod(argv[6], nullptr);
  }
  if (std::FILE* ready = _wfopen(argv[1], L"w")) std::fclose(ready);

  HWND window = nullptr;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 300000; Sleep(5)) {
    window = FindWindowW(L"UpdaterFormWindow", nullptr);
    if (window != nullptr && IsWindowVisible(window)) break;
    window = nullptr;
  }
  if (window == nullptr) return 1;

  double longest = 0;
  long probes = 0;
  double seenAt = -1;    // when the --when path was first seen
  double closedAt = -1;  // when WM_CLOSE went
  double closeAnswer = -1;
  while (IsWindow(window)) {
    const double before = NowMs();
    DWORD_PTR result = 0;
    // A window that does not answer within 60 s is taken as hung for good.
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result) == 0 &&
        !IsWindow(window)) {
      break;
    }
    const double took = NowMs() - before;
    if (took > longest) longest = took;
    ++probes;
    const double now = NowMs();
    if (when != nullptr && seenAt < 0 && Exists(when)) seenAt = now;
    if (seenAt >= 0 && closedAt < 0 && now - seenAt >= closeAfterMs) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      closedAt = NowMs();
      // The window goes when the pump that takes the close hides it: watched for without a
      // WM_NULL, whose answer would wait for the next pump after that one.
      while (IsWindow(window) && IsWindowVisible(window) && NowMs() - closedAt < 60000) Sleep(1);
      closeAnswer = NowMs() - closedAt;
    }
    Sleep(10);
  }
  if (closedAt >= 0 && closeAnswer < 0) closeAnswer = NowMs() - closedAt;
  std::FILE* out = _wfopen(argv[2], L"w");
  if (out == nullptr) return 1;
  std::fprintf(out, "longest %.0f probes %ld close %.0f\n", longest, probes, closeAnswer);
  std::fclose(out);
  return 0;
}

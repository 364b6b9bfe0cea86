// The ways the Windows program could make a batch of small files durable, timed where it runs
// (under Wine, each maps to what Wine makes of it on the host's file system):
//   none     write, close, rename: nothing waits for the disk (the floor)
//   each     write, FlushFileBuffers, close, rename, file by file (the program before batches)
//   batch    write every file, then FlushFileBuffers and close each, then every rename, then a
//            flush of the folder (the program's batch)
//   volume   write and close every file, then one FlushFileBuffers of the volume's handle (which
//            Windows grants administrators only), then every rename
//   through  write and close every file, then every rename with MOVEFILE_WRITE_THROUGH
// Usage: flush_probe FOLDER COUNT BYTES MODE     prints "MODE: SECONDS s" or why it failed
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* text) {
  std::wstring wide;
  for (; *text; ++text) wide += static_cast<wchar_t>(*text);
  return wide;
}

HANDLE Create(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Fail(const char* what) {
  std::printf("%s failed: error %lu\n", what, GetLastError());
  return false;
}

bool Run(const std::wstring& folder, int count, std::size_t bytes, const std::string& mode) {
  const std::vector<char> content(bytes, 'x');
  std::vector<HANDLE> open;
  const auto receive = [&](int i) { return folder + L"\\f" + std::to_wstring(i) + L".tmp"; };
  const auto final = [&](int i) { return folder + L"\\f" + std::to_wstring(i); };
  for (int i = 0; i < count; ++i) {
    HANDLE file = Create(receive(i));
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
    if (!WriteFile(file, content.data(), static_cast<DWORD>(bytes), &written, nullptr)) {
      return Fail("WriteFile");
    }
    if (mode == "each" && !FlushFileBuffers(file)) return Fail("FlushFileBuffers");
    if (mode == "batch") {
      open.push_back(file);
    } else {
      CloseHandle(file);
    }
    if (mode == "none" || mode == "each") {
      if (!MoveFileExW(receive(i).c_str(), final(i).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return Fail("MoveFileExW");
      }
    }
  }
  if (mode == "batch") {
    for (HANDLE file : open) {
      if (!FlushFileBuffers(file)) return Fail("FlushFileBuffers");
      CloseHandle(file);
    }
  }
  if (mode == "volume") {
    wchar_t full[MAX_PATH];
    GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    const std::wstring volume = L"\\\\.\\" + std::wstring(full, 2);
    HANDLE handle = CreateFileW(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail("opening the volume");
    const bool flushed = FlushFileBuffers(handle);
    CloseHandle(handle);
    if (!flushed) return Fail("FlushFileBuffers of the volume");
  }
  if (mode == "batch" || mode == "volume" || mode == "through") {
    const DWORD flags =
        MOVEFILE_REPLACE_EXISTING | (mode == "through" ? MOVEFILE_WRITE_THROUGH : 0);
    for (int i = 0; i < count; ++i) {
      if (!MoveFileExW(receive(i).c_str(), final(i).c_str(), flags)) return Fail("MoveFileExW");
    }
  }
  if (mode == "batch") {
    HANDLE handle = CreateFileW(folder.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
      std::printf("(the folder's flush failed: error %lu) ", GetLastError());
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::printf("usage: flush_probe FOLDER COUNT BYTES MODE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  if (!Run(Wide(argv[1]), std::atoi(argv[2]), std::strtoul(argv[3], nullptr, 10), argv[4]))
    return 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %.3f s\n", argv[4], seconds);
  return 0;
}

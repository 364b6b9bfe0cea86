#include <exception>
#include <string>

#include "os/durable_batch.h"
#include "os/long_path_win.h"
#include "os/windows_win.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// Opens `path` for writing, as FlushFileBuffers requires, sharing it with every other use.
HANDLE OpenToFlush(const fs::path& path, DWORD flags) {
  return CreateFileW(LongPathForm(path.native()).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

bool Flush(const fs::path& path, DWORD flags, DWORD& error) {
  HANDLE handle = OpenToFlush(path, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  const bool flushed = FlushFileBuffers(handle) != 0;
  if (!flushed) error = GetLastError();
  CloseHandle(handle);
  return flushed;
}

}  // namespace

// Windows has no call that writes out a set of files at once short of the whole volume (which
// needs an administrator's rights): each file is flushed on its own. The moves come after all
// of them, so the volume's log is written once for the batch.
bool WriteOutContents(const std::vector<fs::path>& files, std::error_code& error,
                      const std::function<bool()>& onStep) {
  for (const fs::path& file : files) {
    // Each flush is a wait for the disk (under Wine, an fsync): thousands of them take seconds.
    if (onStep && !onStep()) {
      error = std::make_error_code(std::errc::operation_canceled);
      return false;
    }
    DWORD code = 0;
    if (Flush(file, FILE_ATTRIBUTE_NORMAL, code)) continue;
    // A read-only file (an archive entry may be one) opens for writing only without the
    // attribute, which goes back as it was.
    const std::wstring wide = LongPathForm(file.native());
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      const bool flushed = Flush(file, FILE_ATTRIBUTE_NORMAL, code);
      SetFileAttributesW(wide.c_str(), attributes);
      if (flushed) continue;
    }
    error.assign(static_cast<int>(code), std::system_category());
    return false;
  }
  return true;
}

void HoldForWriteOut(OutputFile&) {}

// FlushFileBuffers on each file's own handle, all of them before the first move: Windows has no
// call that writes out a set of files short of the whole volume.
void WriteOutAndClose(const std::vector<OutputFile*>& files, const std::vector<fs::path>&,
                      std::vector<std::string>& failures) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    try {
      files[i]->CloseDurably();
    } catch (const std::exception& e) {
      failures[i] = e.what();
    }
  }
}

// A folder's handle, opened with backup semantics, takes FlushFileBuffers on NTFS; where it
// does not (another file system, or an older system), the moves stay as the system keeps them.
void WriteOutFolders(const std::vector<fs::path>& folders, const std::function<bool()>& onStep) {
  for (const fs::path& folder : folders) {
    DWORD ignored = 0;
    Flush(folder.empty() ? fs::path(L".") : folder, FILE_FLAG_BACKUP_SEMANTICS, ignored);
    if (onStep) onStep();
  }
}

}  // namespace os

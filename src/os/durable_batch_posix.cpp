#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "os/durable_batch.h"
#include "os/run_aside.h"
#include "util/system_message.h"

namespace os {

namespace fs = std::filesystem;

namespace {

// The folders the paths lie in, each once, in the order first met.
std::vector<fs::path> FoldersOf(const std::vector<fs::path>& paths) {
  std::vector<fs::path> folders;
  // Found by their text: an archive's thousands of files share a few hundred folders.
  std::unordered_set<std::string> seen;
  for (const fs::path& path : paths) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (seen.insert(folder.native()).second) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

// One syncfs per file system the files lie on: a single journal commit for the whole batch,
// where a flush of each file commits the journal once per file. It also writes out what other
// programs left unwritten there, which is why a batch is bounded. Its result tells of every
// write-back failure on that file system since the folder was opened, and of any not yet seen
// before that, so a failure to store one of the files is not missed.
bool WriteOutContents(const std::vector<fs::path>& files, std::error_code& error,
                      const std::function<bool()>& onStep) {
  std::vector<dev_t> done;
  for (const fs::path& folder : FoldersOf(files)) {
    if (onStep && !onStep()) {
      error = std::make_error_code(std::errc::operation_canceled);
      return false;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
      error.assign(errno, std::generic_category());
      if (fd >= 0) close(fd);
      return false;
    }
    if (std::find(done.begin(), done.end(), info.st_dev) != done.end()) {
      close(fd);
      continue;
    }
    // One call for the whole file system, which on a busy disk takes seconds: it waits aside,
    // the caller's steps going on meanwhile, and a stop asked for meanwhile ends the work after.
    int result = 0;
    int failure = 0;
    bool stopped = false;
    RunAside(
        [&] {
          result = syncfs(fd);
          failure = errno;
        },
        onStep ? std::function<void()>([&] { stopped = !onStep() || stopped; }) : nullptr);
    close(fd);
    if (result != 0) {
      error.assign(failure, std::generic_category());
      return false;
    }
    if (stopped) {
      error = std::make_error_code(std::errc::operation_canceled);
      return false;
    }
    done.push_back(info.st_dev);
  }
  return true;
}

void HoldForWriteOut(OutputFile& file) { file.Close(); }

// Each file was closed as it came, its bytes on their way to the disk since it was received
// (StartWriteOut); the file systems are written out at one go. A flush of each file would cost a
// flush of the disk's own cache for each (ext4 sends one for every fdatasync), which is most of
// what a small file costs on a disk.
void WriteOutAndClose(const std::vector<OutputFile*>& files, const std::vector<fs::path>& targets,
                      std::vector<std::string>& failures) {
  std::vector<fs::path> closed;
  std::vector<std::size_t> closedIndex;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    try {
      files[i]->Close();
      closed.push_back(targets[i]);
      closedIndex.push_back(i);
    } catch (const std::exception& e) {
      failures[i] = e.what();
    }
  }
  if (closed.empty()) return;
  std::error_code error;
  if (WriteOutContents(closed, error)) return;
  // Which file the disk failed is not known: none of them may take an old one's place.
  const std::string why =
      "Cannot write the received files out to the disk: " + util::SystemMessageOf(error);
  for (const std::size_t i : closedIndex) failures[i] = why;
}

void WriteOutFolders(const std::vector<fs::path>& folders, const std::function<bool()>& onStep) {
  for (const fs::path& folder : folders) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    fsync(fd);
    close(fd);
    if (onStep) onStep();
  }
}

}  // namespace os

#include "os/durable_batch.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "os/clock.h"

namespace os {

namespace fs = std::filesystem;

DurableBatch::DurableBatch(BatchLimits limits, std::function<std::uint32_t()> clock)
    : limits_(limits),
      clock_(clock ? std::move(clock) : std::function<std::uint32_t()>(TickCount)) {}

DurableBatch::~DurableBatch() = default;

void DurableBatch::Add(File file) {
  if (files_.empty()) firstAdded_ = clock_();
  bytes_ += file.bytes;
  files_.push_back(std::move(file));
}

bool DurableBatch::Holds(const fs::path& target) const {
  const fs::path normal = target.lexically_normal();
  return std::any_of(files_.begin(), files_.end(), [&normal](const File& file) {
    return file.target.lexically_normal() == normal;
  });
}

bool DurableBatch::Due() const {
  if (files_.empty()) return false;
  return bytes_ >= limits_.bytes || files_.size() >= limits_.files ||
         clock_() - firstAdded_ >= limits_.milliseconds;
}

void DurableBatch::Finish() {
  std::vector<File> files = std::exchange(files_, {});
  bytes_ = 0;
  if (files.empty()) return;
  std::vector<std::string> failures(files.size());
  // Every file's bytes began their way to the disk as it was received: waiting for each in turn
  // mostly finds it stored already, and the file system commits the allocations of all of them
  // together, where a flush right after each file's last write waits for a commit of its own.
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      if (files[i].written) files[i].written->CloseDurably();
    } catch (const std::exception& e) {
      failures[i] = e.what();
    }
  }
  std::vector<fs::path> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!failures[i].empty()) continue;
    try {
      files[i].place();
    } catch (const std::exception& e) {
      failures[i] = e.what();
      continue;
    } catch (...) {
      failures[i] = "Cannot move a received file into place";
      continue;
    }
    const fs::path folder = files[i].target.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  WriteOutFolders(folders);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].finished) files[i].finished(failures[i]);
  }
}

}  // namespace os

#include "os/durable_batch.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "os/clock.h"
#include "os/run_aside.h"

namespace os {

namespace fs = std::filesystem;

DurableBatch::DurableBatch(BatchLimits limits, std::function<std::uint32_t()> clock)
    : limits_(limits),
      clock_(clock ? std::move(clock) : std::function<std::uint32_t()>(TickCount)) {}

DurableBatch::~DurableBatch() = default;

void DurableBatch::Add(File file) {
  if (files_.empty()) firstAdded_ = clock_();
  bytes_ += file.bytes;
  std::string failure;
  try {
    if (file.written) HoldForWriteOut(*file.written);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  files_.push_back(std::move(file));
  failures_.push_back(std::move(failure));
}

bool DurableBatch::Holds(const fs::path& target) const {
  const fs::path normal = target.lexically_normal();
  return std::any_of(files_.begin(), files_.end(), [&normal](const File& file) {
    return file.target.lexically_normal() == normal;
  });
}

bool DurableBatch::Due() const {
  if (files_.empty()) return false;
  return bytes_ >= limits_.bytes || clock_() - firstAdded_ >= limits_.milliseconds;
}

void DurableBatch::Finish() {
  std::vector<File> files = std::exchange(files_, {});
  std::vector<std::string> failures = std::exchange(failures_, {});
  bytes_ = 0;
  if (files.empty()) return;
  std::vector<OutputFile*> written;
  std::vector<fs::path> targets;
  for (std::size_t i = 0; i < files.size(); ++i) {
    written.push_back(failures[i].empty() ? files[i].written : nullptr);
    targets.push_back(files[i].target);
  }
  RunAside([&] { WriteOutAndClose(written, targets, failures); }, answer_);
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
  RunAside([&] { WriteOutFolders(folders); }, answer_);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].finished) files[i].finished(failures[i]);
  }
}

}  // namespace os

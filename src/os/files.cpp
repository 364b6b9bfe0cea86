// The parts of file access that are the same on every platform.
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/replacement.h"
#include "util/gbk_bytes.h"

namespace os {

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  FileReplacement replacement(path);
  replacement.File().Write(bytes.data(), bytes.size());
  replacement.Commit();
}

OutputFile::~OutputFile() {
  if (handle_) Release(handle_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_) Release(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool OutputFile::IsOpen() const { return handle_ != nullptr; }

std::string ExtractFilePath(const std::string& path) {
  // Walk character by character so that the second byte of a double-byte character, which may
  // be 0x5C, is never taken for a backslash.
  const std::string_view separators = kFolderSeparators;
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (util::IsGbkPairAt(path, i)) {
      ++i;
    } else if (separators.find(path[i]) != std::string_view::npos) {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

bool NameTaken(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool IsRealFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored));
}

}  // namespace os

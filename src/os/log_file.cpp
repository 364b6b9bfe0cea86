#include "os/log_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "os/files.h"
#include "os/files_platform.h"

namespace os {

BoundedLog::BoundedLog(std::string path, std::uintmax_t limit)
    : path_(std::move(path)), limit_(limit) {}

BoundedLog::~BoundedLog() = default;

void BoundedLog::Append(std::string_view line) {
  const std::filesystem::path file = PlatformPath(path_);
  if (!out_) {
    std::error_code error;
    size_ = std::filesystem::file_size(file, error);
    if (error) size_ = 0;  // a missing file is a new log
  }
  // A line longer than the limit still gets a file of its own.
  if (size_ > 0 && size_ + line.size() + 1 > limit_) {
    // Closed first: Windows moves no file held open. The older half is replaced whole; one
    // held open elsewhere is not set aside, the line then goes unwritten.
    out_.reset();
    std::error_code moveError;
    if (!MoveOver(
            file, PlatformPath(path_ + ".1"), [] { return std::filesystem::path(); }, moveError))
      throw FileError("Cannot set the log \"" + path_ + "\" aside: " + moveError.message());
    size_ = 0;
  }
  if (!out_) {
    auto out = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::app);
    if (!*out) throw FileError("Cannot open the log \"" + path_ + "\"");
    out_ = std::move(out);
  }
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  out_->write(whole.data(), static_cast<std::streamsize>(whole.size()));
  out_->flush();
  if (!*out_) {
    out_.reset();
    throw FileError("Cannot write the log \"" + path_ + "\"");
  }
  size_ += whole.size();
}

void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit) {
  BoundedLog(path, limit).Append(line);
}

}  // namespace os

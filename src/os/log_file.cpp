#include "os/log_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/own_names.h"
#include "util/system_message.h"

namespace os {

BoundedLog::BoundedLog(std::string path, std::uintmax_t limit)
    : path_(std::move(path)), limit_(limit) {}

BoundedLog::~BoundedLog() = default;

void BoundedLog::Append(std::string_view line) {
  const std::filesystem::path file = PlatformPath(path_);
  if (!out_.IsOpen()) {
    out_ = OutputFile::OpenForAppend(file);
    size_ = out_.Size();
  }
  // A line longer than the limit still gets a file of its own.
  if (size_ > 0 && size_ + line.size() + 1 > limit_) {
    // Closed first: Windows moves no file held open. The older half is replaced whole; one
    // held open elsewhere is not set aside, the line then goes unwritten.
    out_ = OutputFile();
    // A folder at the older half's name would stop every later line.
    ClearWrongOwnName(PlatformPath(path_ + kOlderLogEnding), OwnKind::File);
    std::error_code moveError;
    if (!MoveOver(
            file, PlatformPath(path_ + kOlderLogEnding), [] { return std::filesystem::path(); },
            moveError))
      throw FileError("Cannot set the log \"" + path_ +
                      "\" aside: " + util::SystemMessageOf(moveError));
    out_ = OutputFile::OpenForAppend(file);
    size_ = out_.Size();
  }
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  try {
    out_.Write(whole.data(), whole.size());
  } catch (const FileError&) {
    out_ = OutputFile();
    throw FileError("Cannot write the log \"" + path_ + "\"");
  }
  size_ += whole.size();
}

void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit) {
  BoundedLog(path, limit).Append(line);
}

}  // namespace os

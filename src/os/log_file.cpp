#include "os/log_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "os/files.h"
#include "os/files_platform.h"
#include "os/own_names.h"

namespace os {

BoundedLog::BoundedLog(std::string path, std::uintmax_t limit)
    : path_(std::move(path)), limit_(limit) {}

BoundedLog::~BoundedLog() = default;

void BoundedLog::Append(std::string_view line) {
  const std::filesystem::path file = PlatformPath(path_);
  if (!out_.IsOpen()) out_ = OutputFile::OpenForAppend(file);
  // Only at the first line: a line longer than the limit still gets a file of its own.
  if (!std::exchange(opened_, true)) {
    const std::uintmax_t size = out_.Size();
    if (size > 0 && size + line.size() + 1 > limit_) {
      // Closed first: Windows moves no file held open. The older half is replaced whole; one
      // held open elsewhere is not set aside, and this log then goes on after it.
      out_ = OutputFile();
      // A folder at the older half's name would stop every later line.
      ClearWrongOwnName(PlatformPath(path_ + kOlderLogEnding), OwnKind::File);
      std::error_code moveError;
      MoveOver(
          file, PlatformPath(path_ + kOlderLogEnding), [] { return std::filesystem::path(); },
          moveError);
      out_ = OutputFile::OpenForAppend(file);
    }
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
}

void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit) {
  BoundedLog(path, limit).Append(line);
}

}  // namespace os

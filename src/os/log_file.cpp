#include "os/log_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "os/files.h"
#include "os/files_platform.h"

namespace os {

void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit) {
  const std::filesystem::path file = PlatformPath(path);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // A missing file is a new log; a line longer than the limit still gets a file of its own.
  if (!error && size > 0 && size + line.size() + 1 > limit) {
    // The older half is replaced whole; one held open elsewhere is not set aside, the line then
    // goes unwritten.
    std::error_code moveError;
    if (!MoveOver(
            file, PlatformPath(path + ".1"), [] { return std::filesystem::path(); }, moveError))
      throw FileError("Cannot set the log \"" + path + "\" aside: " + moveError.message());
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) throw FileError("Cannot open the log \"" + path + "\"");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.put('\n');
  out.close();
  if (!out) throw FileError("Cannot write the log \"" + path + "\"");
}

}  // namespace os

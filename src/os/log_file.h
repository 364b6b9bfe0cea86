// A log file that grows by whole lines and stays bounded between the runs that write it: when
// it is opened and the first line would take it past its limit, the file becomes "<name>.1"
// (in place of the one before) and a new one begins. A log held open is never set aside, so a
// run's lines stay together in one file, however many they are, and "<name>.1" holds whole
// runs too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/files.h"

namespace os {

// What the older half's name adds to the log's.
inline constexpr char kOlderLogEnding[] = ".1";

// The log at `path` (GBK, as the program holds paths), held open from its first line on, so
// that a line costs one write and not a look-up, an open and a close as well. Each line is
// written through at once: a kill loses nothing written. The folder must exist. A link, a
// second name of another file, a FIFO or a folder at the log's name is never written through
// nor waited on: it is cleared away and the log begins anew.
class BoundedLog {
 public:
  BoundedLog(std::string path, std::uintmax_t limit);
  ~BoundedLog();
  BoundedLog(const BoundedLog&) = delete;
  BoundedLog& operator=(const BoundedLog&) = delete;

  // Appends `line` and a LF, opening the file when it is not open yet (making it when
  // missing). Throws FileError; the next line then tries the file again.
  void Append(std::string_view line);

 private:
  std::string path_;
  std::uintmax_t limit_;
  OutputFile out_;       // open from the first line written
  bool opened_ = false;  // the first line was written, or tried: the file stays as it is
};

// One line appended to the log at `path`, which is open only while the line is written.
void AppendToBoundedLog(const std::string& path, std::string_view line, std::uintmax_t limit);

}  // namespace os

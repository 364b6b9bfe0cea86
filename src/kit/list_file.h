// The update list file as the kit reads and extends it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The whole file, read while nobody writes it; throws std::runtime_error when it cannot be read,
// or is no regular file (a FIFO, a device, a folder).
std::string ReadListFile(const std::filesystem::path& path);

// An entry line of the list that an added line takes the place of.
struct DroppedLine {
  std::size_t number = 0;  // counted from 1
  std::string text;        // GBK, without its line end
};

// `existing` with `added` (GBK entry lines without line ends) at its end and CR LF after every
// line. An entry line of `existing` whose local name is an added line's, as players' file
// systems compare names, is dropped and goes to `dropped`: each local name keeps one line, so
// a changed file costs players one transfer, not one per line that ever named it.
std::string ListWithLines(std::string_view existing, const std::vector<std::string>& added,
                          std::vector<DroppedLine>& dropped);

}  // namespace kit

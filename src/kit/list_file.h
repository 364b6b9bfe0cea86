// The update list file as the kit reads and extends it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The whole file; throws std::runtime_error when it exists but cannot be read, or is no
// regular file (a FIFO, a device, a folder).
std::string ReadListFile(const std::filesystem::path& path);

// The highest version among the entries of a list's text, or nothing when it has none.
std::optional<std::int32_t> HighestVersion(std::string_view text);

// Appends `lines` (GBK, without line ends), each ending in CR LF, to the list at `path`, which
// holds `existing`; a last line without its line end gets one first. Creates the file and its
// folder when missing. Throws std::runtime_error.
void AppendListLines(const std::filesystem::path& path, std::string_view existing,
                     const std::vector<std::string>& lines);

}  // namespace kit

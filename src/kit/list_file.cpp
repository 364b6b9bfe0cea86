#include "kit/list_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/list_renewal.h"
#include "kit/name_rules.h"

namespace kit {

std::string ReadListFile(const std::filesystem::path& path) {
  // A FIFO, a device or a folder given by mistake is refused rather than read: a FIFO would
  // wait for a writer that never comes.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!error && !std::filesystem::is_regular_file(status)) {
    throw std::runtime_error(PathToUtf8(path) + " is not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + PathToUtf8(path));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + PathToUtf8(path));
  return text;
}

std::optional<std::int32_t> HighestVersion(std::string_view text) {
  return app::HighestVersion(text);
}

void AppendListLines(const std::filesystem::path& path, std::string_view existing,
                     const std::vector<std::string>& lines) {
  std::string added;
  if (!existing.empty() && existing.back() != '\n' && existing.back() != '\r') added += "\r\n";
  for (const std::string& line : lines) added += line + "\r\n";
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(added.data(), static_cast<std::streamsize>(added.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + PathToUtf8(path));
}

}  // namespace kit

#include "os/file_digest.h"

#include <fstream>
#include <memory>
#include <system_error>

namespace os {

std::optional<std::uint64_t> HashFileInto(
    const std::filesystem::path& path, Sha256Hasher& hasher,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress,
    std::uint64_t from) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.rdbuf()->pubsetbuf(nullptr, 0);  // whole blocks go straight into our buffer
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  const std::uint64_t total = ignored ? 0 : static_cast<std::uint64_t>(size);
  if (from > 0) {
    if (ignored || from > total) return std::nullopt;
    file.seekg(static_cast<std::streamoff>(from));
    if (!file) return std::nullopt;
  }
  const auto buffer = std::make_unique<char[]>(kDigestBlockSize);
  std::uint64_t done = 0;
  while (true) {
    file.read(buffer.get(), kDigestBlockSize);
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got > 0) {
      hasher.Update(buffer.get(), got);
      done += got;
      if (progress && !progress(from + done, total)) return std::nullopt;
    }
    if (file.eof()) return done;
    if (!file) return std::nullopt;
  }
}

}  // namespace os

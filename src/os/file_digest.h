// Hashing a file already on the disk, a block at a time, with a word after each block so that
// the window stays alive over a large file and a close can stop the work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "os/sha256.h"

namespace os {

inline constexpr std::size_t kDigestBlockSize = 1 << 20;

// Feeds the file's bytes from byte `from` on into `hasher`. After each block, `progress` gets
// the bytes of the file covered so far (from `from` on) and the file's size when opened; a false
// answer stops the reading. The bytes fed, or nothing when the file could not be read (or is
// shorter than `from`) or `progress` stopped it.
std::optional<std::uint64_t> HashFileInto(
    const std::filesystem::path& path, Sha256Hasher& hasher,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress,
    std::uint64_t from = 0);

}  // namespace os

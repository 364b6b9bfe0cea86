// What a player whose game folder holds a line's old file (and maybe a part a broken run left)
// moves for a line whose content has a chunked copy: the index, and the ranges of the copy the
// updater's own plan fetches (chunks/chunked_fetch.h). `check --game` reports it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "util/sha256_text.h"

namespace kit {

class ProgressBar;

struct ChunkedCost {
  bool planned = false;      // false: the updater falls back to the plain file (see `why`)
  std::uint64_t bytes = 0;   // the index and the ranges of the copy
  std::uint64_t reused = 0;  // bytes of the new file taken from the old file and the part
  std::size_t requests = 0;  // the index's and one per range
  std::uint64_t indexBytes = 0;
  std::string why;
};

// Asks the server at `base` for the index of `digest` (into a file in `scratch`, removed after)
// and plans against `localFile` and its kept part, as the updater would.
ChunkedCost ChunkedCostFor(net::TIdHTTP& client, ProgressBar& progress,
                           const std::filesystem::path& scratch, std::string_view base,
                           const util::Sha256Digest& digest,
                           const std::optional<std::filesystem::path>& localFile);

}  // namespace kit

// The chunked, compressed copy `add` publishes beside a file, so that a player's updater moves
// only the chunks it lacks, compressed: chunks/D.idx and chunks/D.zst below the server's folder
// (chunks/chunked_fetch.h), and the list line ";chunks:D" that tells updaters they are there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/sha256_text.h"

namespace kit {

class ProgressBar;

// Files below this size get no copy: their index and dictionary would cost more than their
// chunks save (docs/benchmarks.md).
inline constexpr std::uint64_t kSmallestChunkedFile = 1 << 20;
// The dictionary trained on a file's chunks, at most; a small file gets a smaller one. Every
// update through the copy fetches it: a larger one saves little on a first install and costs
// each update its size (docs/benchmarks.md).
inline constexpr std::size_t kDictionaryBytes = 16 * 1024;

// Whether a file of `size` bytes gets a copy.
bool WantsChunkedCopy(std::uint64_t size);

struct ChunkedCopy {
  bool made = false;  // false when a sound copy was there already
  std::uint64_t fileSize = 0;
  std::uint64_t copySize = 0;  // D.zst: the dictionary and the frames
  std::uint64_t indexSize = 0;
  std::uint32_t dictionarySize = 0;
  std::size_t chunks = 0;
};

// Makes the copy of `source`, whose SHA-256 is `digest`, in the server's folder `server`: the
// copy first, then the index, each written beside its place and moved there when complete, so
// that an index is only ever there with its whole copy. A sound copy already there (an index
// of that digest with a copy of its size) stays: bytes at those names never change. Throws
// std::runtime_error, also when `source` changed since it was hashed.
ChunkedCopy PublishChunkedCopy(const std::filesystem::path& server,
                               const std::filesystem::path& source,
                               const util::Sha256Digest& digest, ProgressBar& progress);

// `text` (CR LF lines) with one ";chunks:" line for each digest that has a copy and an entry
// line still names: those of `text` kept where they are, those of `added` not there yet at the
// end. Lines of digests no entry line names are dropped.
std::string WithChunksLines(std::string_view text, const std::set<util::Sha256Digest>& added);

// The files of the server's copies a list's ";chunks:" lines name ("/"-separated, relative
// to the server's folder): an index and a copy each.
std::vector<std::string> ChunkFilesNamedBy(std::string_view listText);

}  // namespace kit

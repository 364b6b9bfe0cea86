// Cuts a file into content-defined chunks, so that an insertion or an edit moves the chunk
// boundaries only near it: the chunks after it keep their bytes, and a player who holds the old
// file already holds them.
//
// The cut rule (a gear rolling hash with normalized chunking, of the FastCDC kind) is part of
// the copies' format: the publisher and every updater must cut the same bytes at the same
// places. It is fixed for all time; only the sizes vary, and an index names the ones it was
// cut with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "util/sha256_text.h"

namespace chunks {

// The smallest, the usual and the largest length of a chunk, in bytes. The last chunk of a file
// may be shorter than `min`.
struct ChunkSizes {
  std::uint32_t min = 0;
  std::uint32_t average = 0;
  std::uint32_t max = 0;
  friend bool operator==(const ChunkSizes&, const ChunkSizes&) = default;
};

// The bounds any index may name: a chunk is never smaller than 4 KiB (which bounds the size of
// an index, see chunk_index.h) nor larger than 1 MiB (which bounds the memory a chunk takes).
inline constexpr std::uint32_t kSmallestMinChunk = 4 * 1024;
inline constexpr std::uint32_t kLargestMaxChunk = 1024 * 1024;

// Sizes that keep min <= average <= max inside the bounds above, with average a power of two.
bool SaneChunkSizes(const ChunkSizes& sizes);

// The sizes the kit publishes with, chosen by measurement (docs/benchmarks.md).
inline constexpr ChunkSizes kPublishedChunkSizes{8 * 1024, 16 * 1024, 64 * 1024};

// The gear table: entry i is the (i+1)-th output of SplitMix64 started from kGearSeed.
inline constexpr std::uint64_t kGearSeed = 0x6368756e6b676561;  // "chunkgea"
const std::array<std::uint64_t, 256>& GearTable();

// Finds cut points in bytes fed block by block; a chunk may span any number of blocks.
//
// Within a chunk, the first `min` bytes are passed over; from then on every byte updates
// hash = (hash << 1) + GearTable()[byte] (from 0, mod 2^64), and the chunk ends after the byte
// at which the hash's top log2(average)+2 bits are all 0 while the chunk is shorter than
// `average`, or its top log2(average)-2 bits are all 0 from then on, or the chunk has reached
// `max` bytes.
class Chunker {
 public:
  explicit Chunker(ChunkSizes sizes);  // throws std::invalid_argument when not sane

  // The number of leading bytes of `data` that close the open chunk, when it ends inside
  // `data`; the next chunk then starts after them. Nothing when all of `data` belongs to the
  // open chunk.
  std::optional<std::size_t> NextCut(const std::uint8_t* data, std::size_t size);

  // The bytes of the open chunk fed so far (at the end of the file, the last chunk's length).
  std::uint32_t OpenLength() const { return length_; }
  const ChunkSizes& sizes() const { return sizes_; }

 private:
  ChunkSizes sizes_;
  std::uint64_t maskSmall_;
  std::uint64_t maskLarge_;
  std::uint32_t length_ = 0;
  std::uint64_t hash_ = 0;
};

// The lengths of the chunks `bytes` is cut into, held whole (tests and small texts).
std::vector<std::uint32_t> ChunkLengths(std::string_view bytes, ChunkSizes sizes);

// A chunk names its bytes by the first 16 bytes of their SHA-256.
using ChunkDigest = std::array<std::uint8_t, 16>;
ChunkDigest ChunkDigestOf(std::string_view bytes);
ChunkDigest ChunkDigestFrom(const util::Sha256Digest& digest);

struct Chunk {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  ChunkDigest digest{};
};

struct FileChunks {
  std::uint64_t size = 0;
  util::Sha256Digest digest{};  // of the whole file
  std::vector<Chunk> chunks;
};

// How often a cut of a file reports its progress at least, in bytes: a block this large is cut
// and hashed well inside 50 ms on the slowest machine a player has.
inline constexpr std::size_t kCutBlockSize = 1 << 20;

// Cuts the file at `path` and hashes each chunk and the whole. After each block `progress` gets
// the bytes read so far and the file's size when opened; a false answer stops the work. Each
// chunk's bytes go to `onChunk` when given, in order. Memory stays at a block and a chunk
// whatever the file's size. Nothing when the file could not be read or `progress` stopped it.
std::optional<FileChunks> CutFile(
    const std::filesystem::path& path, ChunkSizes sizes,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress,
    const std::function<void(const Chunk& chunk, std::string_view bytes)>& onChunk = {});

}  // namespace chunks

// The index of a file's chunked copy: which chunks the file is cut into, the digest and length
// of each, and the length of each chunk's frame in the copy. Published as chunks/D.idx beside
// the copy chunks/D.zst, where D is the file's SHA-256 in lower-case hex.
//
// Binary, little-endian:
//   "UPDCHUNK", u32 version (1),
//   u64 file size, 32 bytes SHA-256 of the file,
//   u32 min, u32 average, u32 max (the sizes it was cut with),
//   u32 dictionary length (the first bytes of the copy; 0 for none),
//   u32 chunk count N, N times { 16 bytes digest, u32 plain length, u32 frame length },
//   32 bytes SHA-256 of every byte before them (the seal).
// A chunk's frame starts in the copy at the dictionary length plus the frame lengths before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunker.h"
#include "util/sha256_text.h"

namespace chunks {

inline constexpr std::string_view kIndexMagic = "UPDCHUNK";
inline constexpr std::uint32_t kIndexVersion = 1;
inline constexpr std::size_t kIndexHeaderBytes = 8 + 4 + 8 + 32 + 4 * 3 + 4 + 4;
inline constexpr std::size_t kIndexEntryBytes = 16 + 4 + 4;
inline constexpr std::size_t kIndexSealBytes = 32;

// The largest file that has a chunked copy (the kit publishes none for a larger one).
inline constexpr std::uint64_t kLargestChunkedFile = std::uint64_t{4} << 30;
// The largest dictionary a copy may start with.
inline constexpr std::uint32_t kLargestDictionary = 1 << 20;
// The largest index any reader takes: the largest file cut into the smallest chunks, about
// 24 MiB. A real one is far smaller (2 GiB at 16 KiB chunks: 3 MiB).
inline constexpr std::size_t kLargestIndexBytes =
    kIndexHeaderBytes + (kLargestChunkedFile / kSmallestMinChunk + 1) * kIndexEntryBytes +
    kIndexSealBytes;

// The largest frame any chunk cut with `sizes` may take: zstd's bound for `max` bytes.
std::uint64_t LargestFrame(const ChunkSizes& sizes);

struct ChunkEntry {
  ChunkDigest digest{};
  std::uint32_t plainLength = 0;
  std::uint32_t frameLength = 0;
  // Where the chunk lies in the file and its frame in the copy; filled in by the reader (and
  // by PlaceEntries), not written.
  std::uint64_t plainOffset = 0;
  std::uint64_t frameOffset = 0;
};

struct ChunkIndex {
  std::uint64_t fileSize = 0;
  util::Sha256Digest fileDigest{};
  ChunkSizes sizes;
  std::uint32_t dictionaryLength = 0;
  std::vector<ChunkEntry> chunks;
  // The copy's length: the dictionary and every frame.
  std::uint64_t CopySize() const;
};

// Fills in each entry's offsets from the lengths before it.
void PlaceEntries(ChunkIndex& index);

// The index's bytes, sealed.
std::string WriteChunkIndex(const ChunkIndex& index);

// Why an index was refused.
enum class IndexFault {
  None,
  TooLarge,     // more than kLargestIndexBytes
  Short,        // not even a header and a seal
  Magic,        // not an index
  Version,      // a format this reader does not know
  Seal,         // cut or damaged
  FileDigest,   // of another file than the line's
  FileSize,     // above kLargestChunkedFile
  Sizes,        // chunk sizes out of bounds
  Dictionary,   // a dictionary above kLargestDictionary
  Count,        // a chunk count the file size cannot have, or one the bytes do not hold
  ChunkLength,  // a chunk outside min..max (the last may be shorter than min)
  FrameLength,  // a frame of 0 bytes or above what zstd can make of its chunk
  Lengths,      // chunk lengths that do not add up to the file size
};

// A few words on the fault, for the run log.
std::string_view IndexFaultText(IndexFault fault);

struct IndexReading {
  std::optional<ChunkIndex> index;  // with its entries placed
  IndexFault fault = IndexFault::None;
};

// Reads an index held whole, taking it only when it is sealed, well formed and of the file whose
// SHA-256 is `expected`.
IndexReading ReadChunkIndex(std::string_view bytes, const util::Sha256Digest& expected);

}  // namespace chunks

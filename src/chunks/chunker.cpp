/*
 * Cuts bytes into chunks at places chosen by their content and hashes them. Chunker keeps the open
 * chunk's length and rolling hash between calls, so the cuts do not depend on how the input is
 * split into blocks. CutFile reads a file block by block, asks NextCut for each boundary, and
 * feeds one hasher for the open chunk and another for the whole file. ChunkLengths does the same
 * cutting for bytes already in memory, without hashing chunks.
 */
#include "chunks/chunker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "os/sha256.h"

namespace chunks {

namespace {

constexpr std::array<std::uint64_t, 256> MakeGearTable() {
  std::array<std::uint64_t, 256> table{};
  std::uint64_t state = kGearSeed;
  for (auto& entry : table) {
    // SplitMix64 (Steele, Lea and Flood), as java.util.SplittableRandom has it.
    state += 0x9e3779b97f4a7c15;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    entry = z ^ (z >> 31);
  }
  return table;
}

// Being constexpr, the table is computed at compile time, so no start-up order matters to its
// users.
constexpr std::array<std::uint64_t, 256> kGear = MakeGearTable();

// The top `bits` bits of a 64-bit hash.
constexpr std::uint64_t TopBits(int bits) {
  // Zero bits needs its own case, as shifting a 64-bit value by 64 is undefined. TopBits(3) gives
  // 0xE000000000000000.
  return bits <= 0 ? 0 : ~std::uint64_t{0} << (64 - bits);
}

}  // namespace

const std::array<std::uint64_t, 256>& GearTable() { return kGear; }

bool SaneChunkSizes(const ChunkSizes& sizes) {
  // With `min` at least 4096 and `average` a power of two no larger than 1 MiB, log2(average) lies
  // in 12..20, so both masks built from it have between 10 and 22 bits.
  return sizes.min >= kSmallestMinChunk && sizes.min <= sizes.average &&
         sizes.average <= sizes.max && sizes.max <= kLargestMaxChunk &&
         std::has_single_bit(sizes.average);
}

Chunker::Chunker(ChunkSizes sizes) : sizes_(sizes) {
  if (!SaneChunkSizes(sizes)) throw std::invalid_argument("chunk sizes out of bounds");
  // For an average of 16384 this is 14: the small mask has 16 bits and the large one 12. A cut is
  // thus rarer before the average length and likelier after it, which draws lengths towards the
  // average.
  const int bits = std::countr_zero(sizes.average);
  maskSmall_ = TopBits(bits + 2);
  maskLarge_ = TopBits(bits - 2);
}

std::optional<std::size_t> Chunker::NextCut(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  // The first `min` bytes of a chunk are passed over unhashed.
  if (length_ < sizes_.min) {
    const std::size_t skip = std::min<std::size_t>(size, sizes_.min - length_);
    length_ += static_cast<std::uint32_t>(skip);
    i = skip;
  }
  std::uint64_t hash = hash_;
  std::uint32_t length = length_;
  const auto cut = [&](std::size_t at) {
    length_ = 0;
    hash_ = 0;
    return std::optional<std::size_t>(at);
  };
  // Length is tested before the byte is added, so the byte that brings the chunk to exactly
  // `average` is still judged by the small mask. Changing this would move cuts and break matching
  // with published indexes.
  for (; i < size && length < sizes_.average; ++i) {
    hash = (hash << 1) + kGear[data[i]];
    ++length;
    if ((hash & maskSmall_) == 0) return cut(i + 1);
  }
  // A chunk that reached `max` while passed over, or with `average` equal to `max`.
  if (length >= sizes_.max) return cut(i);
  for (; i < size; ++i) {
    // Each step shifts older bytes one bit up, so a byte's influence is gone after 64 steps and a
    // cut depends on nearby content alone.
    hash = (hash << 1) + kGear[data[i]];
    ++length;
    if ((hash & maskLarge_) == 0 || length >= sizes_.max) return cut(i + 1);
  }
  // Reached only when the block ends inside a chunk: hash and length are kept for the next call to
  // go on from.
  hash_ = hash;
  length_ = length;
  return std::nullopt;
}

std::vector<std::uint32_t> ChunkLengths(std::string_view bytes, ChunkSizes sizes) {
  Chunker chunker(sizes);
  std::vector<std::uint32_t> lengths;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const auto at = chunker.NextCut(data, left);
    if (!at) break;
    lengths.push_back(static_cast<std::uint32_t>(*at));
    data += *at;
    left -= *at;
  }
  // What is left after the last cut is the final chunk, which may be shorter than `min`. Empty
  // input gives an empty list.
  if (chunker.OpenLength() > 0) lengths.push_back(chunker.OpenLength());
  return lengths;
}

ChunkDigest ChunkDigestFrom(const util::Sha256Digest& digest) {
  ChunkDigest out{};
  std::copy_n(digest.begin(), out.size(), out.begin());
  return out;
}

ChunkDigest ChunkDigestOf(std::string_view bytes) { return ChunkDigestFrom(os::Sha256Of(bytes)); }

std::optional<FileChunks> CutFile(
    const std::filesystem::path& path, ChunkSizes sizes,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress,
    const std::function<void(const Chunk& chunk, std::string_view bytes)>& onChunk) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.rdbuf()->pubsetbuf(nullptr, 0);  // whole blocks go straight into our buffer
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  // The size serves only as the total for `progress`; if it cannot be had, the cut goes on with a
  // total of 0.
  const std::uint64_t total = ignored ? 0 : static_cast<std::uint64_t>(size);

  Chunker chunker(sizes);
  os::Sha256Hasher whole;
  os::Sha256Hasher part;
  FileChunks result;
  // The open chunk's bytes, kept only when someone wants them.
  std::string held;
  if (onChunk) held.reserve(sizes.max);
  Chunk open;
  const auto take = [&](const char* bytes, std::size_t count) {
    part.Update(bytes, count);
    if (onChunk) held.append(bytes, count);
    open.length += static_cast<std::uint32_t>(count);
  };
  // onChunk gets a view into `held`, so it runs before the clear, and the view is valid only
  // during the call. The next chunk opens where this one ends, so chunks cover the file without
  // gaps.
  const auto close = [&] {
    open.digest = ChunkDigestFrom(part.Finish());
    result.chunks.push_back(open);
    if (onChunk) onChunk(open, held);
    held.clear();
    open = Chunk{open.offset + open.length, 0, {}};
  };

  const auto buffer = std::make_unique<char[]>(kCutBlockSize);
  while (true) {
    file.read(buffer.get(), kCutBlockSize);
    // The last read usually comes up short and sets the fail state, yet its bytes count, so they
    // are handled before the stream's state is looked at.
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got > 0) {
      whole.Update(buffer.get(), got);
      const char* p = buffer.get();
      std::size_t left = got;
      while (left > 0) {
        const auto at = chunker.NextCut(reinterpret_cast<const std::uint8_t*>(p), left);
        const std::size_t used = at ? *at : left;
        take(p, used);
        if (at) close();
        p += used;
        left -= used;
      }
      result.size += got;
      if (progress && !progress(result.size, total)) return std::nullopt;
    }
    // End of file is tested first because a short last read sets failbit as well; in the other
    // order, a file read to its end would be reported as unreadable.
    if (file.eof()) break;
    if (!file) return std::nullopt;
  }
  if (open.length > 0) close();
  result.digest = whole.Finish();
  return result;
}

}  // namespace chunks

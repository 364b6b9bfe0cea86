/*
 * Turns a ChunkIndex into bytes and back. The form is a magic, a header of little-endian fields,
 * one entry per chunk and a SHA-256 seal over all that precedes it. WriteChunkIndex and
 * ReadChunkIndex must keep the same order of fields, so a change to one needs the same change in
 * the other. Offsets are not stored: PlaceEntries derives them from the lengths after reading.
 */
#include "chunks/chunk_index.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "os/sha256.h"

namespace chunks {

namespace {

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads the fixed fields front to back; the caller has checked the bytes are there.
class FieldReader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader.
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
  std::uint64_t U64() { return Little(8); }
  template <std::size_t N>
  std::array<std::uint8_t, N> Bytes() {
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), bytes_.data() + at_, N);
    at_ += N;
    return out;
  }

 private:
  std::uint64_t Little(int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
      // The cast to an unsigned byte comes first because a plain char may be signed, and 0xff
      // would then widen to all ones and spoil the higher bytes.
      v |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += count;
    return v;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A refusal carries no index, so a partly filled one never reaches the caller.
IndexReading Refused(IndexFault fault) { return {std::nullopt, fault}; }

}  // namespace

// The same zstd bound sizes the compressor's output buffer, so a chunk within sizes.max cannot
// yield a longer frame there.
std::uint64_t LargestFrame(const ChunkSizes& sizes) { return ZSTD_compressBound(sizes.max); }

std::uint64_t ChunkIndex::CopySize() const {
  std::uint64_t size = dictionaryLength;
  for (const auto& chunk : chunks) size += chunk.frameLength;
  return size;
}

// Needed again whenever a length changes. With a dictionary of 1000 bytes, a first chunk of 4000
// plain bytes and a frame of 300, the second chunk gets plainOffset 4000 and frameOffset 1300, as
// frames follow the dictionary in the copy.
void PlaceEntries(ChunkIndex& index) {
  std::uint64_t plain = 0;
  std::uint64_t frame = index.dictionaryLength;
  for (auto& chunk : index.chunks) {
    chunk.plainOffset = plain;
    chunk.frameOffset = frame;
    plain += chunk.plainLength;
    frame += chunk.frameLength;
  }
}

std::string WriteChunkIndex(const ChunkIndex& index) {
  std::string out;
  out.reserve(kIndexHeaderBytes + index.chunks.size() * kIndexEntryBytes + kIndexSealBytes);
  out.append(kIndexMagic);
  PutU32(out, kIndexVersion);
  PutU64(out, index.fileSize);
  out.append(reinterpret_cast<const char*>(index.fileDigest.data()), index.fileDigest.size());
  PutU32(out, index.sizes.min);
  PutU32(out, index.sizes.average);
  PutU32(out, index.sizes.max);
  PutU32(out, index.dictionaryLength);
  PutU32(out, static_cast<std::uint32_t>(index.chunks.size()));
  for (const auto& chunk : index.chunks) {
    out.append(reinterpret_cast<const char*>(chunk.digest.data()), chunk.digest.size());
    PutU32(out, chunk.plainLength);
    PutU32(out, chunk.frameLength);
  }
  // Taken once all fields are in; anything appended between here and the seal would make the
  // reader refuse the index.
  const util::Sha256Digest seal = os::Sha256Of(out);
  out.append(reinterpret_cast<const char*>(seal.data()), seal.size());
  return out;
}

std::string_view IndexFaultText(IndexFault fault) {
  switch (fault) {
    case IndexFault::None:
      return "index read";
    case IndexFault::TooLarge:
      return "index too large";
    case IndexFault::Short:
      return "index cut short";
    case IndexFault::Magic:
      return "not a chunk index";
    case IndexFault::Version:
      return "index of an unknown version";
    case IndexFault::Seal:
      return "index damaged (seal does not match)";
    case IndexFault::FileDigest:
      return "index of another file";
    case IndexFault::FileSize:
      return "index of a file too large";
    case IndexFault::Sizes:
      return "index with chunk sizes out of bounds";
    case IndexFault::Dictionary:
      return "index with a dictionary too large";
    case IndexFault::Count:
      return "index with a wrong chunk count";
    case IndexFault::ChunkLength:
      return "index with a chunk outside its sizes";
    case IndexFault::FrameLength:
      return "index with an impossible frame length";
    case IndexFault::Lengths:
      return "index whose chunks do not make up the file";
  }
  return "index refused";
}

// The checks run from cheap to costly and each relies on those before it: the length test allows
// the fixed header to be read, and the seal is compared before any field after the version is
// used.
IndexReading ReadChunkIndex(std::string_view bytes, const util::Sha256Digest& expected) {
  if (bytes.size() > kLargestIndexBytes) return Refused(IndexFault::TooLarge);
  if (bytes.size() < kIndexHeaderBytes + kIndexSealBytes) {
    // A cut index that still starts as one says so; anything else is no index at all.
    return Refused(bytes.substr(0, kIndexMagic.size()) ==
                           kIndexMagic.substr(0, std::min(bytes.size(), kIndexMagic.size()))
                       ? IndexFault::Short
                       : IndexFault::Magic);
  }
  if (bytes.substr(0, kIndexMagic.size()) != kIndexMagic) return Refused(IndexFault::Magic);
  FieldReader fields(bytes.substr(kIndexMagic.size()));
  // Checked ahead of the seal, so an index of another version is reported as that and not as
  // damaged.
  if (fields.U32() != kIndexVersion) return Refused(IndexFault::Version);

  const std::string_view sealed = bytes.substr(0, bytes.size() - kIndexSealBytes);
  const util::Sha256Digest seal = os::Sha256Of(sealed);
  if (std::memcmp(seal.data(), bytes.data() + sealed.size(), seal.size()) != 0) {
    return Refused(IndexFault::Seal);
  }

  ChunkIndex index;
  // Goes on right behind the version, as the reader keeps its place between calls.
  index.fileSize = fields.U64();
  index.fileDigest = fields.Bytes<32>();
  index.sizes.min = fields.U32();
  index.sizes.average = fields.U32();
  index.sizes.max = fields.U32();
  index.dictionaryLength = fields.U32();
  const std::uint32_t count = fields.U32();
  if (index.fileDigest != expected) return Refused(IndexFault::FileDigest);
  if (index.fileSize > kLargestChunkedFile) return Refused(IndexFault::FileSize);
  // Judged before sizes.min serves as a divisor below.
  if (!SaneChunkSizes(index.sizes)) return Refused(IndexFault::Sizes);
  if (index.dictionaryLength > kLargestDictionary) return Refused(IndexFault::Dictionary);
  // Every chunk but the last holds at least `min` bytes; an empty file has none.
  const std::uint64_t mostChunks = index.fileSize / index.sizes.min + 1;
  // The count must also match the entry bytes really present. This keeps the loop below inside the
  // sealed bytes, and a false count from causing a large allocation in resize.
  const bool countFits =
      (index.fileSize == 0) == (count == 0) && count <= mostChunks &&
      sealed.size() - kIndexHeaderBytes == std::uint64_t{count} * kIndexEntryBytes;
  if (!countFits) return Refused(IndexFault::Count);

  FieldReader entries(sealed.substr(kIndexHeaderBytes));
  const std::uint64_t largestFrame = LargestFrame(index.sizes);
  index.chunks.resize(count);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    ChunkEntry& chunk = index.chunks[i];
    chunk.digest = entries.Bytes<16>();
    chunk.plainLength = entries.U32();
    chunk.frameLength = entries.U32();
    const bool last = i + 1 == count;
    // The last chunk takes what is left of the file, so it may fall below min, but no chunk may be
    // empty.
    if (chunk.plainLength > index.sizes.max || chunk.plainLength == 0 ||
        (!last && chunk.plainLength < index.sizes.min)) {
      return Refused(IndexFault::ChunkLength);
    }
    if (chunk.frameLength == 0 || chunk.frameLength > largestFrame) {
      return Refused(IndexFault::FrameLength);
    }
    total += chunk.plainLength;
  }
  // Each length can be within bounds and the sum still wrong. The 64-bit total cannot wrap, with
  // fewer than 2^32 chunks of less than 2^32 bytes each.
  if (total != index.fileSize) return Refused(IndexFault::Lengths);
  PlaceEntries(index);
  return {std::move(index), IndexFault::None};
}

}  // namespace chunks

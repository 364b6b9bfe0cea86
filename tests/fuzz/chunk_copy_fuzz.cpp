// A chunked copy's index and frames, as a server or anything between may serve them. The first
// byte picks the part. An index is sealed here, so that the reader's checks behind the seal are
// reached; its expected digest is the one it names. A frame unpacks with or without a
// dictionary taken from the input, whole and in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "fuzz_check.h"
#include "os/sha256.h"

namespace {

void Index(std::string_view body) {
  std::string bytes(body);
  const util::Sha256Digest seal = os::Sha256Of(bytes);
  bytes.append(reinterpret_cast<const char*>(seal.data()), seal.size());
  util::Sha256Digest expected{};
  if (body.size() >= 52) std::copy_n(body.data() + 20, 32, expected.begin());
  const chunks::IndexReading read = chunks::ReadChunkIndex(bytes, expected);
  FUZZ_CHECK(read.index.has_value() == (read.fault == chunks::IndexFault::None));
  if (!read.index) return;
  const chunks::ChunkIndex& index = *read.index;
  FUZZ_CHECK(chunks::SaneChunkSizes(index.sizes));
  FUZZ_CHECK(index.fileSize <= chunks::kLargestChunkedFile);
  FUZZ_CHECK(index.chunks.size() <= index.fileSize / index.sizes.min + 1);
  std::uint64_t plain = 0, frame = index.dictionaryLength;
  for (const chunks::ChunkEntry& chunk : index.chunks) {
    FUZZ_CHECK(chunk.plainOffset == plain && chunk.frameOffset == frame);
    FUZZ_CHECK(chunk.plainLength >= 1 && chunk.plainLength <= index.sizes.max);
    FUZZ_CHECK(chunk.frameLength >= 1 && chunk.frameLength <= chunks::LargestFrame(index.sizes));
    plain += chunk.plainLength;
    frame += chunk.frameLength;
  }
  FUZZ_CHECK(plain == index.fileSize && frame == index.CopySize());
  // What was read writes back as the very bytes.
  FUZZ_CHECK(chunks::WriteChunkIndex(index) == bytes);
}

void Frames(std::uint8_t mode, std::string_view rest) {
  if (rest.size() < 3) return;
  // Up to 256 KiB of plain bytes expected, so that a run stays quick.
  const std::uint32_t plainLength =
      (static_cast<std::uint8_t>(rest[0]) | static_cast<std::uint8_t>(rest[1]) << 8 |
       (static_cast<std::uint8_t>(rest[2]) & 0x03) << 16);
  rest.remove_prefix(3);
  std::string_view dictionary;
  if ((mode & 0x02) != 0 && rest.size() >= 64) {
    dictionary = rest.substr(0, 64);
    rest.remove_prefix(64);
  }
  std::unique_ptr<chunks::FrameDecompressor> decompressor;
  try {
    decompressor = std::make_unique<chunks::FrameDecompressor>(dictionary);
  } catch (const std::runtime_error&) {
    return;
  }
  std::string plain;
  const bool whole = decompressor->Decompress(rest, plainLength, plain);
  if (whole) FUZZ_CHECK(plain.size() == plainLength);
  // The same bytes in pieces come to the same answer.
  std::size_t delivered = 0;
  chunks::FrameStream stream(*decompressor,
                             {{static_cast<std::uint32_t>(rest.size()), plainLength}},
                             [&](std::size_t number, std::string_view bytes) {
                               FUZZ_CHECK(number == 0 && bytes.size() == plainLength);
                               ++delivered;
                             });
  const std::size_t piece = 1 + (mode >> 2);
  bool fed = true;
  for (std::size_t at = 0; at < rest.size() && fed; at += piece)
    fed = stream.Feed(rest.substr(at, piece));
  FUZZ_CHECK(stream.Done() == (whole && !rest.empty()));
  FUZZ_CHECK(delivered == (stream.Done() ? 1u : 0u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    Index(rest);
  } else {
    Frames(data[0], rest);
  }
  return 0;
}

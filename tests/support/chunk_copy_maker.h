// A file's chunked copy and its index made in the test itself, as the kit publishes them, so
// that the fetching side can be tried on copies that are whole, damaged or lying.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "chunks/chunker.h"
#include "os/sha256.h"

namespace test_support {

struct ChunkCopy {
  chunks::ChunkIndex index;  // with its entries placed
  std::string indexBytes;    // chunks/D.idx
  std::string copyBytes;     // chunks/D.zst
};

// Small sizes, so that a file of some hundred KiB has enough chunks to show reuse.
inline constexpr chunks::ChunkSizes kTestChunkSizes{4 * 1024, 8 * 1024, 32 * 1024};

inline ChunkCopy MakeChunkCopy(std::string_view file, chunks::ChunkSizes sizes = kTestChunkSizes,
                               bool dictionary = true, int level = 3) {
  ChunkCopy copy;
  copy.index.fileSize = file.size();
  copy.index.fileDigest = os::Sha256Of(file);
  copy.index.sizes = sizes;
  std::vector<std::string_view> plains;
  std::size_t offset = 0;
  for (const std::uint32_t length : chunks::ChunkLengths(file, sizes)) {
    plains.push_back(file.substr(offset, length));
    offset += length;
  }
  const std::string trained = dictionary ? chunks::TrainDictionary(plains, 16 * 1024) : "";
  copy.index.dictionaryLength = static_cast<std::uint32_t>(trained.size());
  copy.copyBytes = trained;
  chunks::FrameCompressor compressor(trained, level);
  for (const std::string_view plain : plains) {
    const std::string frame = compressor.Compress(plain);
    chunks::ChunkEntry entry;
    entry.digest = chunks::ChunkDigestOf(plain);
    entry.plainLength = static_cast<std::uint32_t>(plain.size());
    entry.frameLength = static_cast<std::uint32_t>(frame.size());
    copy.index.chunks.push_back(entry);
    copy.copyBytes += frame;
  }
  chunks::PlaceEntries(copy.index);
  copy.indexBytes = chunks::WriteChunkIndex(copy.index);
  return copy;
}

}  // namespace test_support

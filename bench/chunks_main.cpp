// Measures the chunked copies on a pair of files: the bytes a player holding OLD moves to get
// NEW through the copy (the index, the dictionary and the frames of the chunks OLD lacks), and
// the bytes of a first install (the index and the whole copy), for given chunk sizes.
// Usage: chunks_bench OLD NEW [MIN AVERAGE MAX [LEVEL [DICTIONARY_BYTES]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "chunks/chunker.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD NEW [MIN AVERAGE MAX [LEVEL [DICTIONARY_BYTES]]]\n",
                 argv[0]);
    return 2;
  }
  chunks::ChunkSizes sizes = chunks::kPublishedChunkSizes;
  if (argc >= 6) {
    sizes = {static_cast<std::uint32_t>(std::atoi(argv[3])),
             static_cast<std::uint32_t>(std::atoi(argv[4])),
             static_cast<std::uint32_t>(std::atoi(argv[5]))};
  }
  const int level = argc >= 7 ? std::atoi(argv[6]) : chunks::kPublishLevel;
  const std::size_t dictionaryBytes = argc >= 8 ? std::atoi(argv[7]) : 110 * 1024;

  auto start = std::chrono::steady_clock::now();
  const auto old = chunks::CutFile(argv[1], sizes, {});
  const double cutSeconds = Seconds(start);
  if (!old) return 1;
  std::set<chunks::ChunkDigest> held;
  for (const auto& chunk : old->chunks) held.insert(chunk.digest);

  std::vector<std::string> plains;
  std::uint64_t newSize = 0;
  const auto cut =
      chunks::CutFile(argv[2], sizes, {}, [&](const chunks::Chunk&, std::string_view bytes) {
        plains.emplace_back(bytes);
        newSize += bytes.size();
      });
  if (!cut) return 1;
  std::vector<std::string_view> views(plains.begin(), plains.end());
  std::vector<std::string_view> samples;
  const std::uint64_t budget = std::min<std::uint64_t>(newSize, dictionaryBytes * 100);
  std::uint64_t sampled = 0, seen = 0;
  for (const auto view : views) {
    seen += view.size();
    if (sampled + view.size() <= budget * seen / newSize) {
      samples.push_back(view);
      sampled += view.size();
    }
  }
  start = std::chrono::steady_clock::now();
  const std::string dictionary =
      dictionaryBytes ? chunks::TrainDictionary(samples, dictionaryBytes) : "";
  const double trainSeconds = Seconds(start);
  start = std::chrono::steady_clock::now();
  chunks::FrameCompressor compressor(dictionary, level);
  const auto frames =
      compressor.CompressAll(views, static_cast<int>(std::thread::hardware_concurrency()));
  const double compressSeconds = Seconds(start);

  std::uint64_t copy = dictionary.size(), moved = 0, fetchedChunks = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    copy += frames[i].size();
    if (held.count(cut->chunks[i].digest) == 0) {
      moved += frames[i].size();
      ++fetchedChunks;
    }
  }
  const std::uint64_t index = chunks::kIndexHeaderBytes +
                              cut->chunks.size() * chunks::kIndexEntryBytes +
                              chunks::kIndexSealBytes;
  const std::uint64_t update = index + (fetchedChunks ? dictionary.size() : 0) + moved;
  std::printf(
      "sizes %u/%u/%u level %d: %zu chunks (%zu new), index %llu, dictionary %zu, copy %llu "
      "(%.4f of the file), update %llu, first install %llu; cut %.2f s, train %.2f s, "
      "compress %.2f s\n",
      sizes.min, sizes.average, sizes.max, level, cut->chunks.size(),
      static_cast<std::size_t>(fetchedChunks), static_cast<unsigned long long>(index),
      dictionary.size(), static_cast<unsigned long long>(copy), static_cast<double>(copy) / newSize,
      static_cast<unsigned long long>(update), static_cast<unsigned long long>(index + copy),
      cutSeconds, trainSeconds, compressSeconds);
  return 0;
}

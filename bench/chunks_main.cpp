// The chunked copies' figures for bench/chunks, from the library the kit and the updater use.
//   chunks_bench plan INDEX OLD|-      the bytes of the copy a player holding OLD (or nothing)
//                                      fetches, with the requests, after the index itself
//   chunks_bench cut FILE              cuts and hashes FILE as the updater cuts a held file
//   chunks_bench sizes OLD NEW [MIN AVERAGE MAX [LEVEL [DICTIONARY_BYTES]]]
//                                      what other chunk sizes would give, without publishing
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_plan.h"
#include "chunks/chunked_fetch.h"
#include "chunks/chunker.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Plan(const char* indexPath, const char* oldPath) {
  std::ifstream in(indexPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The index names its file's digest; the name says which it must be.
  std::string name = indexPath;
  name = name.substr(name.find_last_of('/') + 1, 64);
  const auto digest = util::ParseSha256Field("sha256:" + name);
  if (!digest) return 1;
  const auto read = chunks::ReadChunkIndex(bytes, *digest);
  if (!read.index) {
    std::fprintf(stderr, "%s\n", std::string(chunks::IndexFaultText(read.fault)).c_str());
    return 1;
  }
  const std::filesystem::path old = std::strcmp(oldPath, "-") == 0 ? "" : oldPath;
  const auto plan = chunks::PlanForHeldFiles(*read.index, old, "");
  if (!plan) return 1;
  std::printf("index %zu fetched %llu ranges %zu reused %llu\n", bytes.size(),
              static_cast<unsigned long long>(plan->fetchedBytes), plan->ranges.size(),
              static_cast<unsigned long long>(plan->reusedBytes));
  return 0;
}

int Cut(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const auto cut = chunks::CutFile(path, chunks::kPublishedChunkSizes, {});
  if (!cut) return 1;
  const double seconds = Seconds(start);
  std::printf("cut %llu bytes into %zu chunks in %.3f s: %.0f MB/s\n",
              static_cast<unsigned long long>(cut->size), cut->chunks.size(), seconds,
              cut->size / seconds / 1e6);
  return 0;
}

int Sizes(int argc, char** argv) {
  chunks::ChunkSizes sizes = chunks::kPublishedChunkSizes;
  if (argc >= 5) {
    sizes = {static_cast<std::uint32_t>(std::atoi(argv[2])),
             static_cast<std::uint32_t>(std::atoi(argv[3])),
             static_cast<std::uint32_t>(std::atoi(argv[4]))};
  }
  const int level = argc >= 6 ? std::atoi(argv[5]) : chunks::kPublishLevel;
  const std::size_t dictionaryBytes = argc >= 7 ? std::atoi(argv[6]) : 16 * 1024;
  const auto old = chunks::CutFile(argv[0], sizes, {});
  if (!old) return 1;
  std::set<chunks::ChunkDigest> held;
  for (const auto& chunk : old->chunks) held.insert(chunk.digest);
  std::vector<std::string> plains;
  const auto cut = chunks::CutFile(
      argv[1], sizes, {},
      [&](const chunks::Chunk&, std::string_view bytes) { plains.emplace_back(bytes); });
  if (!cut) return 1;
  const std::vector<std::string_view> views(plains.begin(), plains.end());
  std::vector<std::string_view> samples;
  const std::uint64_t budget = std::min<std::uint64_t>(cut->size, dictionaryBytes * 100);
  std::uint64_t sampled = 0, seen = 0;
  for (const auto view : views) {
    seen += view.size();
    if (sampled + view.size() <= budget * seen / cut->size) {
      samples.push_back(view);
      sampled += view.size();
    }
  }
  const std::string dictionary =
      dictionaryBytes ? chunks::TrainDictionary(samples, dictionaryBytes) : "";
  chunks::FrameCompressor compressor(dictionary, level);
  const auto frames =
      compressor.CompressAll(views, static_cast<int>(std::thread::hardware_concurrency()));
  std::uint64_t copy = dictionary.size(), moved = 0, fetched = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    copy += frames[i].size();
    if (held.count(cut->chunks[i].digest) == 0) {
      moved += frames[i].size();
      ++fetched;
    }
  }
  const std::uint64_t index = chunks::kIndexHeaderBytes +
                              cut->chunks.size() * chunks::kIndexEntryBytes +
                              chunks::kIndexSealBytes;
  std::printf(
      "sizes %u/%u/%u level %d dictionary %zu: %zu chunks (%zu new), copy %llu, update "
      "%llu, first install %llu\n",
      sizes.min, sizes.average, sizes.max, level, dictionary.size(), cut->chunks.size(),
      static_cast<std::size_t>(fetched), static_cast<unsigned long long>(copy),
      static_cast<unsigned long long>(index + (fetched ? dictionary.size() : 0) + moved),
      static_cast<unsigned long long>(index + copy));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "plan") == 0) return Plan(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "cut") == 0) return Cut(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "sizes") == 0) return Sizes(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: %s plan INDEX OLD|- | cut FILE | sizes OLD NEW [MIN AVERAGE MAX [LEVEL "
               "[DICTIONARY_BYTES]]]\n",
               argv[0]);
  return 2;
}

#include "chunks/chunk_plan.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace chunks {

ChunkPlan PlanChunks(const ChunkIndex& index, std::span<const Chunk> partChunks,
                     std::span<const Chunk> oldChunks) {
  ChunkPlan plan;
  const std::vector<ChunkEntry>& entries = index.chunks;
  plan.steps.resize(entries.size());

  while (plan.partChunks < entries.size() && plan.partChunks < partChunks.size()) {
    const ChunkEntry& entry = entries[plan.partChunks];
    const Chunk& held = partChunks[plan.partChunks];
    if (held.offset != entry.plainOffset || held.length != entry.plainLength ||
        held.digest != entry.digest) {
      break;
    }
    plan.steps[plan.partChunks].source = ChunkSource::Part;
    plan.partBytes += entry.plainLength;
    ++plan.partChunks;
  }

  // The first place of each of the old file's chunks, by digest and length: a sorted list, a
  // third of what a tree of them takes for a file of 100 000 chunks.
  struct Held {
    ChunkDigest digest;
    std::uint32_t length;
    std::uint64_t offset;
    auto Key() const { return std::tie(digest, length); }
  };
  std::vector<Held> old;
  old.reserve(oldChunks.size());
  for (const Chunk& chunk : oldChunks) old.push_back({chunk.digest, chunk.length, chunk.offset});
  std::stable_sort(old.begin(), old.end(),
                   [](const Held& a, const Held& b) { return a.Key() < b.Key(); });
  for (std::size_t i = plan.partChunks; i < entries.size(); ++i) {
    const Held wanted{entries[i].digest, entries[i].plainLength, 0};
    const auto found =
        std::lower_bound(old.begin(), old.end(), wanted,
                         [](const Held& a, const Held& b) { return a.Key() < b.Key(); });
    if (found != old.end() && found->Key() == wanted.Key()) {
      plan.steps[i] = {ChunkSource::OldFile, found->offset};
    }
  }

  // Each run of chunks to fetch is one range of frames; the dictionary, which the frames need,
  // starts the copy and comes first.
  std::vector<CopyRange> runs;
  for (std::size_t i = plan.partChunks; i < entries.size(); ++i) {
    if (plan.steps[i].source != ChunkSource::Copy) continue;
    std::size_t end = i + 1;
    while (end < entries.size() && plan.steps[end].source == ChunkSource::Copy) ++end;
    const std::uint64_t first = entries[i].frameOffset;
    const std::uint64_t last = entries[end - 1].frameOffset + entries[end - 1].frameLength;
    runs.push_back({first, last - first, false, i, end - i});
    i = end - 1;
  }
  if (!runs.empty() && index.dictionaryLength > 0) {
    runs.insert(runs.begin(), CopyRange{0, index.dictionaryLength, true, 0, 0});
  }

  // A short gap between two runs is fetched with them: its frames come and are passed over.
  for (const CopyRange& run : runs) {
    if (!plan.ranges.empty()) {
      CopyRange& before = plan.ranges.back();
      const std::uint64_t end = before.first + before.length;
      if (run.first - end <= kMergedGapBytes) {
        before.length = run.first + run.length - before.first;
        before.chunkCount = run.firstChunk + run.chunkCount - before.firstChunk;
        continue;
      }
    }
    plan.ranges.push_back(run);
  }

  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (plan.steps[i].source != ChunkSource::Copy) plan.reusedBytes += entries[i].plainLength;
  }
  for (const CopyRange& range : plan.ranges) plan.fetchedBytes += range.length;
  return plan;
}

}  // namespace chunks

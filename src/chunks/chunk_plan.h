// What a player who holds some of a new file's chunks must fetch of its copy: which chunks come
// from the old file, which from a part a broken run left, and which byte ranges of the copy
// bring the rest. Pure: the updater follows the plan, and the operator's check reports its
// bytes for a player's folder, both from this one function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chunks/chunk_index.h"
#include "chunks/chunker.h"

namespace chunks {

// A gap between two ranges of the copy at most this long is fetched with them rather than cost
// a request of its own: about what a request and the head of its answer take.
inline constexpr std::uint64_t kMergedGapBytes = 1024;

enum class ChunkSource {
  Part,     // already in the part, in its place: kept as it is
  OldFile,  // copied from the old file, from `ChunkStep::oldOffset`
  Copy,     // unpacked from its frame, fetched from the copy
};

struct ChunkStep {
  ChunkSource source = ChunkSource::Copy;
  std::uint64_t oldOffset = 0;  // for OldFile
};

// Bytes `first` .. `first + length - 1` of the copy: the dictionary first when `dictionary` (the
// range then starts at 0), then the frames of the chunks `firstChunk` ..
// `firstChunk + chunkCount - 1`, one after another. A frame of a chunk not marked Copy lies in a
// gap merged into the range: its bytes come, and are passed over.
struct CopyRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  bool dictionary = false;
  std::size_t firstChunk = 0;
  std::size_t chunkCount = 0;
};

struct ChunkPlan {
  std::vector<ChunkStep> steps;    // one per chunk of the index, in order
  std::size_t partChunks = 0;      // the leading chunks the part holds in place
  std::uint64_t partBytes = 0;     // their bytes: the part is cut back to them
  std::vector<CopyRange> ranges;   // in the copy's order, each asked for once
  std::uint64_t reusedBytes = 0;   // of the new file, from the part and the old file
  std::uint64_t fetchedBytes = 0;  // of the copy, the sum of the ranges' lengths
};

// The plan for the file `index` describes, given the chunks the part holds (cut from its first
// byte with the index's sizes) and those of the old file (cut likewise). Only a run of the
// part's chunks that matches the index's from the first on counts: a part is the start of the
// new file. A chunk of the old file counts wherever it lies in the old file.
ChunkPlan PlanChunks(const ChunkIndex& index, std::span<const Chunk> partChunks,
                     std::span<const Chunk> oldChunks);

}  // namespace chunks

// What a player's updater fetches of a copy: chunks found in the old file and in the part are
// reused, the rest come in as few ranges as the gaps allow, the dictionary first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunk_copy_maker.h"
#include "chunk_test_data.h"
#include "chunks/chunk_plan.h"

namespace {

using chunks::ChunkSource;
using chunks::CopyRange;

// Cuts the bytes with the test sizes and gives each chunk the digest of its own bytes, its offset
// being the sum of the lengths before it. PlanChunks thus gets the chunks of a held file without
// any file being read.
std::vector<chunks::Chunk> ChunksOf(std::string_view bytes) {
  std::vector<chunks::Chunk> result;
  std::uint64_t offset = 0;
  for (const std::uint32_t length : chunks::ChunkLengths(bytes, test_support::kTestChunkSizes)) {
    result.push_back({offset, length, chunks::ChunkDigestOf(bytes.substr(offset, length))});
    offset += length;
  }
  return result;
}

// An index of chunks named by one letter each, with the frame lengths given.
struct Made {
  chunks::ChunkIndex index;
  // Lays the chunks end to end from offset 0, 5000 bytes apiece, with digests filled with the
  // letter. Synthetic fills its digests the same way, so equal letters match, while a letter the
  // index lacks, such as X, matches nothing. In "aXc" the c stands at offset 10000.
  std::vector<chunks::Chunk> Held(std::string_view letters) const {
    std::vector<chunks::Chunk> held;
    std::uint64_t offset = 0;
    for (const char c : letters) {
      chunks::ChunkDigest digest{};
      digest.fill(static_cast<std::uint8_t>(c));
      held.push_back({offset, 5000, digest});
      offset += 5000;
    }
    return held;
  }
};

// The list of frames is read by the letter's index, so it must hold at least as many lengths as
// there are letters.
Made Synthetic(std::string_view letters, const std::vector<std::uint32_t>& frames,
               std::uint32_t dictionary) {
  Made made;
  made.index.dictionaryLength = dictionary;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    chunks::ChunkEntry entry;
    entry.digest.fill(static_cast<std::uint8_t>(letters[i]));
    entry.plainLength = 5000;
    entry.frameLength = frames[i];
    made.index.chunks.push_back(entry);
  }
  // Offsets follow from lengths, so this comes after the dictionary's length and those of the
  // entries are set. With a dictionary of 2000 and frames of 3000, the frame of chunk 1 starts at
  // 5000 and that of chunk 4 at 14000.
  chunks::PlaceEntries(made.index);
  made.index.fileSize = 5000 * letters.size();
  return made;
}

// Copies the fields of CopyRange and adds a comparison, so that whole lists of ranges can go
// through EXPECT_EQ. Here first and length count bytes of the copy, not of the unpacked file.
struct Range {
  std::uint64_t first, length;
  bool dictionary;
  std::size_t firstChunk, chunkCount;
  bool operator==(const Range&) const = default;
};

std::vector<Range> RangesOf(const chunks::ChunkPlan& plan) {
  std::vector<Range> ranges;
  for (const CopyRange& r : plan.ranges)
    ranges.push_back({r.first, r.length, r.dictionary, r.firstChunk, r.chunkCount});
  return ranges;
}

TEST(ChunkPlan, RangesAndReuseForHeldChunks) {
  struct Case {
    const char* name;
    std::string newFile;  // one letter a chunk
    std::vector<std::uint32_t> frames;
    std::uint32_t dictionary;
    std::string part, old;
    std::vector<Range> ranges;
    std::size_t partChunks;
    // Plain bytes from the part and the old file together, 5000 a chunk, whereas the ranges count
    // packed bytes.
    std::uint64_t reused;
  };
  const std::vector<std::uint32_t> big(6, 3000);
  // A dictionary fetched alone is a range with a chunk count of 0. In the short-gap case b and d
  // are missing: b starts at 3000, the held c adds 800 and d ends at 9800, which makes 6800 bytes
  // and three chunks, yet c still counts as reused.
  const std::vector<Case> cases = {
      {"first install: everything, dictionary and frames in one range",
       "abcdef",
       big,
       2000,
       "",
       "",
       {{0, 20000, true, 0, 6}},
       0,
       0},
      {"nothing to fetch: no request, not even the dictionary",
       "abcdef",
       big,
       2000,
       "",
       "fedcba",
       {},
       0,
       30000},
      {"two changed chunks far apart: two ranges after the dictionary",
       "abcdef",
       big,
       2000,
       "",
       "aXcdYf",
       {{0, 2000, true, 0, 0}, {5000, 3000, false, 1, 1}, {14000, 3000, false, 4, 1}},
       0,
       20000},
      {"a neighbouring run is one range",
       "abcdef",
       big,
       0,
       "",
       "abXYef",
       {{6000, 6000, false, 2, 2}},
       0,
       20000},
      {"a short gap is fetched with its neighbours and passed over",
       "abcdef",
       {3000, 3000, 800, 3000, 3000, 3000},
       0,
       "",
       "acef",
       {{3000, 6800, false, 1, 3}},
       0,
       20000},
      {"the part's leading chunks stay; a chunk after a wrong one does not",
       "abcdef",
       big,
       0,
       "abXd",
       "",
       {{6000, 12000, false, 2, 4}},
       2,
       10000},
      {"part and old file together",
       "abcdef",
       big,
       0,
       "ab",
       "f",
       {{6000, 9000, false, 2, 3}},
       2,
       15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Made made = Synthetic(c.newFile, c.frames, c.dictionary);
    const auto part = made.Held(c.part);
    const auto old = made.Held(c.old);
    const chunks::ChunkPlan plan = chunks::PlanChunks(made.index, part, old);
    EXPECT_EQ(RangesOf(plan), c.ranges);
    EXPECT_EQ(plan.partChunks, c.partChunks);
    EXPECT_EQ(plan.partBytes, c.partChunks * 5000);
    EXPECT_EQ(plan.reusedBytes, c.reused);
    // Bridged frames count as fetched: the short-gap case expects 6800, although its missing
    // frames make up 6000.
    std::uint64_t fetched = 0;
    for (const Range& r : c.ranges) fetched += r.length;
    EXPECT_EQ(plan.fetchedBytes, fetched);
  }
}

// On real bytes: after scattered edits and an insertion, only the chunks around them move.
TEST(ChunkPlan, EditsAndAnInsertionCostOnlyTheirChunks) {
  const std::string old =
      chunk_test::TextBytes(400 * 1024, 1) + chunk_test::NoiseBytes(200 * 1024, 2);
  std::string now = old;
  now.replace(50 * 1024, 3000, chunk_test::NoiseBytes(3000, 3));
  // These 20 KiB shift all later bytes, so the next edit, at 500 KiB, falls on what was 480 KiB in
  // the old file.
  now.insert(300 * 1024, chunk_test::NoiseBytes(20 * 1024, 4));
  now.replace(500 * 1024, 100, std::string(100, 'x'));
  const test_support::ChunkCopy copy = test_support::MakeChunkCopy(now);
  const chunks::ChunkPlan plan = chunks::PlanChunks(copy.index, {}, ChunksOf(old));
  EXPECT_GT(plan.reusedBytes, now.size() - 150 * 1024);
  EXPECT_LT(plan.fetchedBytes, copy.copyBytes.size() / 3);
  // Room for the dictionary and one range for each of the three edits.
  EXPECT_LE(plan.ranges.size(), 4u);
  const chunks::ChunkPlan fresh = chunks::PlanChunks(copy.index, {}, {});
  EXPECT_EQ(fresh.fetchedBytes, copy.copyBytes.size());
  EXPECT_EQ(fresh.ranges.size(), 1u);
  // A part holding the first 100 KiB and a cut chunk keeps the chunks wholly inside it.
  const chunks::ChunkPlan resumed =
      chunks::PlanChunks(copy.index, ChunksOf(std::string_view(now).substr(0, 100 * 1024)), {});
  EXPECT_GT(resumed.partBytes, 100 * 1024 - 32 * 1024);
  EXPECT_LE(resumed.partBytes, 100 * 1024);
}

}  // namespace

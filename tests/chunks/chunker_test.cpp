/*
 * Checks how bytes are cut into chunks by their content, from the table behind the cuts up to
 * whole files on disk. ChunkLengths over a string in memory is the yardstick: the piecewise
 * Chunker and CutFile must both arrive at the same lengths. The edit test compares cuts before and
 * after a change, since reuse of an old file rests on distant cuts staying with their bytes. The
 * generated data is the same on every run, so the bounds on sizes and averages do not waver.
 */
#include "chunks/chunker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "chunk_test_data.h"
#include "os/sha256.h"
#include "temp_folder.h"

namespace {

using chunks::ChunkSizes;

// 4 KiB at least, 16 KiB on average and 64 KiB at most; the average has to be a power of two to be
// accepted.
constexpr ChunkSizes kSizes{4096, 16384, 65536};

// Where each chunk ends, as offsets into the bytes.
std::vector<std::uint64_t> CutOffsets(const std::vector<std::uint32_t>& lengths) {
  std::vector<std::uint64_t> ends;
  std::uint64_t at = 0;
  // Lengths of 4096, 4096 and 1808 give the ends 4096, 8192 and 10000; the last end is the size of
  // the bytes.
  for (const auto length : lengths) ends.push_back(at += length);
  return ends;
}

TEST(GearTable, IsTheOneEveryPublishedCopyWasCutWith) {
  // Any change of the table moves every cut: old copies would no longer match an old file.
  const auto& gear = chunks::GearTable();
  // Written out as numbers instead of computed here, so that a changed way of filling the table
  // cannot agree with itself.
  EXPECT_EQ(gear[0], 0xeeb313220c069d39u);
  EXPECT_EQ(gear[1], 0x606f22ed5bc8d4aeu);
  EXPECT_EQ(gear[255], 0x2b20653bcde81ccau);
}

TEST(ChunkSizes, OnlySaneBoundsAreTaken) {
  struct Case {
    ChunkSizes sizes;
    bool sane;
  };
  // The limits themselves are accepted: a min of 4096 and a max of 1 << 20 pass, while one less or
  // one more fails. All three sizes may be equal. 12288 lies between its neighbours and is refused
  // only for being 8192 + 4096, no power of two.
  const Case cases[] = {
      {kSizes, true},
      {chunks::kPublishedChunkSizes, true},
      {{4096, 4096, 4096}, true},
      {{4096, 1 << 20, 1 << 20}, true},
      {{4095, 16384, 65536}, false},          // below the smallest min
      {{4096, 16384, (1 << 20) + 1}, false},  // above the largest max
      {{16384, 8192, 65536}, false},          // min above average
      {{4096, 65536, 16384}, false},          // average above max
      {{4096, 12288, 65536}, false},          // average no power of two
      {{0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chunks::SaneChunkSizes(c.sizes), c.sane)
        << c.sizes.min << " " << c.sizes.average << " " << c.sizes.max;
  }
  // The constructor applies the same rule, so a chunker with such sizes never comes to exist.
  EXPECT_THROW(chunks::Chunker({4096, 12288, 65536}), std::invalid_argument);
}

TEST(Chunker, ChunksStayInsideTheirSizesAndAverageNearTheMiddle) {
  for (const auto& bytes : {chunk_test::NoiseBytes(4 << 20, 1), chunk_test::TextBytes(4 << 20, 2),
                            std::string(1 << 20, '\0')}) {
    const auto lengths = chunks::ChunkLengths(bytes, kSizes);
    ASSERT_FALSE(lengths.empty());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      // The last chunk ends where the bytes do and may be shorter than min.
      if (i + 1 < lengths.size()) {
        EXPECT_GE(lengths[i], kSizes.min) << i;
      }
      EXPECT_LE(lengths[i], kSizes.max) << i;
      sum += lengths[i];
    }
    EXPECT_EQ(sum, bytes.size());
    // Zeros offer no cut before max, so their mean would be 65536, far above the upper bound of
    // 24576 used for the other data.
    if (bytes[0] != '\0') {
      const double mean = static_cast<double>(sum) / lengths.size();
      EXPECT_GT(mean, kSizes.average * 0.7);
      EXPECT_LT(mean, kSizes.average * 1.5);
    }
  }
  // No bytes give no chunk, not one of length 0, while input shorter than min still gives one.
  EXPECT_TRUE(chunks::ChunkLengths("", kSizes).empty());
  EXPECT_EQ(chunks::ChunkLengths("abc", kSizes), std::vector<std::uint32_t>{3});
  // min == average == max cuts every `max` bytes.
  EXPECT_EQ(chunks::ChunkLengths(std::string(10000, 'x'), {4096, 4096, 4096}),
            (std::vector<std::uint32_t>{4096, 4096, 1808}));
}

TEST(Chunker, AnEditMovesOnlyTheChunksNearIt) {
  const std::string original =
      chunk_test::NoiseBytes(3 << 20, 3) + chunk_test::TextBytes(1 << 20, 4);
  struct Case {
    const char* what;
    std::size_t at;
    std::size_t removed;
    std::string inserted;
  };
  const Case cases[] = {
      {"insertion in noise", 1 << 20, 0, chunk_test::NoiseBytes(1 << 20, 9)},
      {"one byte in text", (3 << 20) + 12345, 0, "Z"},
      {"deletion", 2 << 20, 70000, ""},
      {"overwrite", 1500000, 65536, std::string(65536, 'q')},
  };
  const auto before = CutOffsets(chunks::ChunkLengths(original, kSizes));
  for (const Case& c : cases) {
    std::string edited = original;
    edited.replace(c.at, c.removed, c.inserted);
    const auto after = CutOffsets(chunks::ChunkLengths(edited, kSizes));
    const std::set<std::uint64_t> afterSet(after.begin(), after.end());
    // Signed, as a deletion moves later cuts back: 70000 bytes removed give -70000. Added to an
    // unsigned end it wraps round to the right offset, so 2500000 becomes 2430000.
    const std::int64_t shift =
        static_cast<std::int64_t>(c.inserted.size()) - static_cast<std::int64_t>(c.removed);
    // The cuts come back in step within a few chunks after the edit (a run of one byte
    // repeated, which is cut only at max, takes the longest).
    const std::uint64_t inStep = c.at + c.removed + 4 * kSizes.max;
    // A cut depends on nothing behind it, so those up to the edit must stay put. Cuts between the
    // edit and inStep are left unchecked; for the deletion that is the stretch from 2097152 to
    // 2429296.
    for (const auto end : before) {
      if (end <= c.at) {
        EXPECT_TRUE(afterSet.count(end)) << c.what << ": a cut before the edit moved";
      } else if (end > inStep) {
        EXPECT_TRUE(afterSet.count(end + shift)) << c.what << ": a cut far after the edit moved";
      }
    }
  }
}

TEST(Chunker, CutsDoNotDependOnHowTheBytesAreFed) {
  const std::string bytes = chunk_test::NoiseBytes(1 << 20, 5) + chunk_test::TextBytes(1 << 19, 6);
  const auto whole = chunks::ChunkLengths(bytes, kSizes);
  // One byte at a time, an odd small size, one below min, min itself and one above max, so that
  // cuts fall inside pieces as well as many pieces apart.
  for (const std::size_t piece : {1u, 7u, 4095u, 4096u, 65537u}) {
    chunks::Chunker chunker(kSizes);
    std::vector<std::uint32_t> lengths;
    std::uint32_t open = 0;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t size = std::min(piece, bytes.size() - at);
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
      const auto cut = chunker.NextCut(data, size);
      // NextCut answers with the count of bytes up to the cut, or nothing if the piece holds none.
      // After a cut at 20000 in a piece of 65537, the next call starts at byte 20000, since the
      // rest of the piece still has to be looked at.
      const std::size_t used = cut ? *cut : size;
      open += static_cast<std::uint32_t>(used);
      if (cut) {
        lengths.push_back(open);
        open = 0;
      }
      at += used;
    }
    // The end of the input is not reported as a cut, so the open bytes are closed off here.
    if (open > 0) lengths.push_back(open);
    EXPECT_EQ(lengths, whole) << "pieces of " << piece;
  }
}

TEST(CutFile, GivesEachChunkWithItsDigestAndTheFilesDigest) {
  test_support::TempFolder folder;
  // More than one read block, so that chunks span blocks.
  const std::string bytes = chunk_test::TextBytes(3 << 20, 7) + chunk_test::NoiseBytes(300000, 8);
  folder.Write("pak", bytes);
  std::vector<std::uint64_t> progress;
  std::string seen;
  const auto cut = chunks::CutFile(
      folder.path() / "pak", kSizes,
      [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        progress.push_back(done);
        return true;
      },
      [&](const chunks::Chunk& chunk, std::string_view plain) {
        // The offset must equal the bytes seen so far, which proves that chunks come in file order
        // without gaps or overlaps.
        EXPECT_EQ(chunk.offset, seen.size());
        EXPECT_EQ(chunk.length, plain.size());
        seen.append(plain);
      });
  ASSERT_TRUE(cut);
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(cut->size, bytes.size());
  EXPECT_EQ(cut->digest, os::Sha256Of(bytes));
  // The file has 3445728 bytes, three full MiB and a rest, and is expected to give four reports.
  EXPECT_EQ(progress.size(), 4u);
  std::vector<std::uint32_t> lengths;
  for (const auto& chunk : cut->chunks) {
    lengths.push_back(chunk.length);
    EXPECT_EQ(chunk.digest,
              chunks::ChunkDigestOf(std::string_view(bytes).substr(chunk.offset, chunk.length)));
  }
  EXPECT_EQ(lengths, chunks::ChunkLengths(bytes, kSizes));

  // A false answer stops the work; a missing file gives nothing.
  EXPECT_FALSE(chunks::CutFile(folder.path() / "pak", kSizes,
                               [](std::uint64_t, std::uint64_t) { return false; }));
  EXPECT_FALSE(chunks::CutFile(folder.path() / "missing", kSizes, {}));
  folder.Write("empty", "");
  const auto empty = chunks::CutFile(folder.path() / "empty", kSizes, {});
  // Unlike a missing file, an empty one gives a result: no chunks, and the digest of zero bytes.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->chunks.empty());
  EXPECT_EQ(empty->digest, os::Sha256Of(""));
}

}  // namespace

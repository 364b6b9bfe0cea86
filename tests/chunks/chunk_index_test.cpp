/*
 * Checks the byte form of a chunk index: a written one reads back with its offsets worked out, and
 * an altered one is refused with the fault that names the reason. The refusal cases edit a good
 * index at fixed byte offsets. The index ends in a SHA-256 seal, so an edit meant for a check
 * behind the seal has to be resealed first; without that the reader stops at the seal or earlier.
 * The reader also takes the digest of the file the caller expects and compares it with the one in
 * the header.
 */
#include "chunks/chunk_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "os/sha256.h"

namespace {

using chunks::ChunkIndex;
using chunks::IndexFault;

// An index of a 20 000-byte file cut into 8192 + 8192 + 3616 bytes.
ChunkIndex SmallIndex() {
  ChunkIndex index;
  index.fileSize = 20000;
  index.fileDigest = os::Sha256Of("the file");
  // In the order min, average, max.
  index.sizes = {4096, 8192, 16384};
  index.dictionaryLength = 1000;
  const std::uint32_t plain[] = {8192, 8192, 3616};
  // The second frame is longer than its 8192 plain bytes, as happens with data that does not
  // compress, and the third is as short as a frame may be.
  const std::uint32_t frame[] = {3000, 8210, 1};
  for (int i = 0; i < 3; ++i) {
    chunks::ChunkEntry entry;
    // A different fill for each chunk, so entries read back in the wrong order would show.
    entry.digest.fill(static_cast<std::uint8_t>(i + 1));
    entry.plainLength = plain[i];
    entry.frameLength = frame[i];
    index.chunks.push_back(entry);
  }
  return index;
}

void PutU32At(std::string& bytes, std::size_t at, std::uint32_t v) {
  // Least significant byte first: 8000, which is 0x1F40, is stored as 40 1F 00 00. The four bytes
  // are overwritten in place, so the field must already exist.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Seals the bytes again after an edit, as a lying server would.
void Reseal(std::string& bytes) {
  // The bytes must already end in a seal. It is cut off before hashing because the digest covers
  // only what stands before it; the total size stays the same.
  bytes.resize(bytes.size() - chunks::kIndexSealBytes);
  const auto seal = os::Sha256Of(bytes);
  bytes.append(reinterpret_cast<const char*>(seal.data()), seal.size());
}

// The file size takes 8 bytes, so its upper half is at kFileSizeAt + 4. The file's 32-byte digest
// follows, from 20 up to kMinAt.
constexpr std::size_t kFileSizeAt = 12;
constexpr std::size_t kMinAt = 52, kAverageAt = 56, kMaxAt = 60, kDictionaryAt = 64, kCountAt = 68;
constexpr std::size_t kEntriesAt = chunks::kIndexHeaderBytes;
// Entry i's plain and frame length.
constexpr std::size_t PlainAt(int i) { return kEntriesAt + i * chunks::kIndexEntryBytes + 16; }
constexpr std::size_t FrameAt(int i) { return PlainAt(i) + 4; }

TEST(ChunkIndex, ReadsBackWhatWasWrittenWithEachChunkPlaced) {
  const ChunkIndex written = SmallIndex();
  const std::string bytes = chunks::WriteChunkIndex(written);
  EXPECT_EQ(bytes.size(),
            chunks::kIndexHeaderBytes + 3 * chunks::kIndexEntryBytes + chunks::kIndexSealBytes);
  // The length 12 is given because the literal contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(bytes.substr(0, 12), std::string("UPDCHUNK\x01\0\0\0", 12));
  const auto read = chunks::ReadChunkIndex(bytes, written.fileDigest);
  ASSERT_EQ(read.fault, IndexFault::None);
  ASSERT_TRUE(read.index);
  const ChunkIndex& index = *read.index;
  EXPECT_EQ(index.fileSize, 20000u);
  EXPECT_EQ(index.sizes, written.sizes);
  EXPECT_EQ(index.dictionaryLength, 1000u);
  ASSERT_EQ(index.chunks.size(), 3u);
  EXPECT_EQ(index.chunks[2].digest, written.chunks[2].digest);
  // SmallIndex sets no offsets; the reader adds up the lengths. Plain offsets start at 0, giving
  // 0, 8192 and 16384.
  EXPECT_EQ(index.chunks[1].plainOffset, 8192u);
  EXPECT_EQ(index.chunks[2].plainOffset, 16384u);
  // Frame offsets start behind the dictionary, which opens the copy: 1000, then 4000, then 12210.
  // One last byte of frame makes the copy 12211 bytes.
  EXPECT_EQ(index.chunks[0].frameOffset, 1000u);
  EXPECT_EQ(index.chunks[2].frameOffset, 1000u + 3000 + 8210);
  EXPECT_EQ(index.CopySize(), 1000u + 3000 + 8210 + 1);
}

TEST(ChunkIndex, RefusesEveryIndexThatIsCutDamagedOrLies) {
  const ChunkIndex good = SmallIndex();
  const std::string goodBytes = chunks::WriteChunkIndex(good);
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    bool reseal;
    IndexFault fault;
  };
  const std::uint64_t largestFrame = chunks::LargestFrame(good.sizes);
  // Some cases break several rules at once and so pin the order of the checks. The web page is
  // shorter than the header yet must be reported as Magic, while 40 bytes with the right magic are
  // Short. The oversized index has no valid seal either, but its size is to be noticed first. With
  // the size set to 4096, three chunks of at least 4096 cannot fit, which is a Count fault before
  // any lengths are summed.
  const Case cases[] = {
      {"empty", [](std::string& b) { b.clear(); }, false, IndexFault::Short},
      {"a web page", [](std::string& b) { b = "<html>not found</html>"; }, false,
       IndexFault::Magic},
      {"cut inside the header", [](std::string& b) { b.resize(40); }, false, IndexFault::Short},
      {"cut before the seal", [](std::string& b) { b.resize(b.size() - 1); }, false,
       IndexFault::Seal},
      {"one more byte", [](std::string& b) { b += 'x'; }, false, IndexFault::Seal},
      {"another magic", [](std::string& b) { b[0] = 'X'; }, true, IndexFault::Magic},
      {"version 2", [](std::string& b) { PutU32At(b, 8, 2); }, true, IndexFault::Version},
      {"a flipped entry byte", [](std::string& b) { b[kEntriesAt + 3] ^= 1; }, false,
       IndexFault::Seal},
      {"another file's digest", [](std::string& b) { b[20] ^= 1; }, true, IndexFault::FileDigest},
      {"min below the bound", [](std::string& b) { PutU32At(b, kMinAt, 1024); }, true,
       IndexFault::Sizes},
      {"average not a power of two", [](std::string& b) { PutU32At(b, kAverageAt, 8000); }, true,
       IndexFault::Sizes},
      {"max above the bound", [](std::string& b) { PutU32At(b, kMaxAt, (1 << 20) + 1); }, true,
       IndexFault::Sizes},
      {"a dictionary above 1 MiB",
       [](std::string& b) { PutU32At(b, kDictionaryAt, (1 << 20) + 1); }, true,
       IndexFault::Dictionary},
      {"a count beyond the entries", [](std::string& b) { PutU32At(b, kCountAt, 4); }, true,
       IndexFault::Count},
      {"a count short of the entries", [](std::string& b) { PutU32At(b, kCountAt, 2); }, true,
       IndexFault::Count},
      {"more chunks than the size allows", [](std::string& b) { PutU32At(b, kFileSizeAt, 4096); },
       true, IndexFault::Count},
      {"a file above the largest", [](std::string& b) { PutU32At(b, kFileSizeAt + 4, 1); }, true,
       IndexFault::FileSize},
      {"a middle chunk below min", [](std::string& b) { PutU32At(b, PlainAt(1), 4095); }, true,
       IndexFault::ChunkLength},
      {"a chunk above max", [](std::string& b) { PutU32At(b, PlainAt(0), 16385); }, true,
       IndexFault::ChunkLength},
      {"an empty last chunk", [](std::string& b) { PutU32At(b, PlainAt(2), 0); }, true,
       IndexFault::ChunkLength},
      {"an empty frame", [](std::string& b) { PutU32At(b, FrameAt(1), 0); }, true,
       IndexFault::FrameLength},
      {"a frame beyond zstd's bound",
       [=](std::string& b) {
         // One above the bound, which depends on the index's own chunk sizes; the bound itself is
         // accepted, as the end of this test shows.
         PutU32At(b, FrameAt(0), static_cast<std::uint32_t>(largestFrame + 1));
       },
       true, IndexFault::FrameLength},
      {"lengths short of the size", [](std::string& b) { PutU32At(b, kFileSizeAt, 20001); }, true,
       IndexFault::Lengths},
      {"above the largest index", [](std::string& b) { b.resize(chunks::kLargestIndexBytes + 1); },
       false, IndexFault::TooLarge},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so edits do not add up.
    std::string bytes = goodBytes;
    c.edit(bytes);
    // After the edit, since the seal has to cover the changed bytes.
    if (c.reseal) Reseal(bytes);
    const auto read = chunks::ReadChunkIndex(bytes, good.fileDigest);
    EXPECT_EQ(read.fault, c.fault) << c.what << ": " << chunks::IndexFaultText(read.fault);
    // A fault must never come with a usable index.
    EXPECT_FALSE(read.index) << c.what;
  }
  // The largest frame and a last chunk below min are fine.
  std::string bytes = goodBytes;
  // Only plain lengths have to add up to a stated total, so a longer frame just moves the frames
  // behind it. The untouched last chunk has 3616 bytes, below the min of 4096.
  PutU32At(bytes, FrameAt(0), static_cast<std::uint32_t>(largestFrame));
  Reseal(bytes);
  EXPECT_EQ(chunks::ReadChunkIndex(bytes, good.fileDigest).fault, IndexFault::None);
}

}  // namespace

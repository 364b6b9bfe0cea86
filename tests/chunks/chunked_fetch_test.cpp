// The chunked way as a whole, over a server held in memory: what it fetches and reuses, and the
// fallback, with its reason, for every copy that is missing, damaged or lying.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "chunk_copy_maker.h"
#include "chunk_test_data.h"
#include "chunks/chunked_fetch.h"
#include "os/sha256.h"
#include "temp_folder.h"

namespace {

using chunks::ChunkedOutcome;
using Result = ChunkedOutcome::Result;

// Runs FetchChunked against a map of paths to bodies. The part lives twice: part_ takes what the
// fetch keeps and appends, and partPath_ is a file written from it just before a run. Since part_
// outlives a call of Fetch, a second call in the same test resumes from what the first one left.
class ChunkedFetchTest : public ::testing::Test {
 protected:
  // The old file is 420 KiB. The first edit puts 7 bytes in place of 500, and the insertion adds
  // 16 KiB, so whatever follows is found again only at a shifted offset. The digest is taken after
  // both edits, because it names the paths under which the new file is published.
  void SetUp() override {
    old_ = chunk_test::TextBytes(300 * 1024, 11) + chunk_test::NoiseBytes(120 * 1024, 12);
    now_ = old_;
    now_.replace(10 * 1024, 500, "an edit");
    now_.insert(200 * 1024, chunk_test::NoiseBytes(16 * 1024, 13));
    digest_ = os::Sha256Of(now_);
    Publish(now_);
    test_support::WriteFileBytes(oldPath_, old_);
  }

  void Publish(const std::string& file) {
    const test_support::ChunkCopy copy = test_support::MakeChunkCopy(file);
    const util::Sha256Digest digest = os::Sha256Of(file);
    server_[chunks::IndexPath(digest)] = copy.indexBytes;
    server_[chunks::CopyPath(digest)] = copy.copyBytes;
  }

  // With a limit of 0 or more, append throws as soon as a piece would take the part past it, which
  // plays a run killed while writing; -1 sets no limit.
  ChunkedOutcome Fetch(std::int64_t failAppendAfter = -1) {
    chunks::ChunkedFetchIo io;
    io.oldFile = oldPath_;
    io.part = partPath_;
    io.get = [&](const std::string& path,
                 std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                 const chunks::RangeReceiver& receive) {
      // Noted before the lookup, so a request that ends in a 404 counts too.
      requests_.push_back(path);
      const auto found = server_.find(path);
      if (found == server_.end()) throw std::runtime_error("HTTP 404 Not Found");
      std::string_view body = found->second;
      // Both ends of the range are inclusive: 5000 to 7999 is 3000 bytes. A range reaching past
      // the end of the body is served short without an error, so the fetch itself has to notice
      // the lack.
      if (range) body = body.substr(range->first, range->second - range->first + 1);
      // Small pieces make frames arrive split over several calls of the receiver.
      for (std::size_t at = 0; at < body.size(); at += 4096) receive(body.substr(at, 4096));
    };
    io.keepPart = [&](std::uint64_t bytes) { part_.resize(bytes); };
    io.append = [&](std::string_view bytes) {
      // Thrown before anything is added, so the refused piece leaves no bytes in the part.
      if (failAppendAfter >= 0 && part_.size() + bytes.size() > std::uint64_t(failAppendAfter))
        throw std::runtime_error("killed");
      part_.append(bytes);
    };
    io.progress = [&](chunks::FetchStage, std::uint64_t, std::uint64_t) { return !stop_; };
    if (!part_.empty()) test_support::WriteFileBytes(partPath_, part_);
    return chunks::FetchChunked(digest_, io);
  }

  std::string old_, now_;
  util::Sha256Digest digest_{};
  std::map<std::string, std::string> server_;
  // Must stand before the two paths, whose initializers use it.
  test_support::TempFolder folder_;
  std::filesystem::path oldPath_ = folder_.path() / "game.pak";
  std::filesystem::path partPath_ = folder_.path() / "game.pak.part";
  std::string part_;
  std::vector<std::string> requests_;
  bool stop_ = false;
};

TEST_F(ChunkedFetchTest, ReusesTheOldFileAndFetchesOnlyTheRest) {
  const ChunkedOutcome outcome = Fetch();
  ASSERT_EQ(outcome.result, Result::Assembled) << outcome.why;
  EXPECT_EQ(part_, now_);
  EXPECT_GT(outcome.reused, now_.size() - 64 * 1024);
  EXPECT_LT(outcome.received, 64 * 1024u);
  EXPECT_EQ(requests_.front(), chunks::IndexPath(digest_));
  EXPECT_LE(requests_.size(), 5u);
}

TEST_F(ChunkedFetchTest, AFirstInstallMovesTheCopy) {
  std::filesystem::remove(oldPath_);
  const ChunkedOutcome outcome = Fetch();
  ASSERT_EQ(outcome.result, Result::Assembled) << outcome.why;
  EXPECT_EQ(part_, now_);
  EXPECT_EQ(outcome.reused, 0u);
  // Index and copy add up exactly, so no byte was fetched twice.
  EXPECT_EQ(outcome.received,
            server_[chunks::IndexPath(digest_)].size() + server_[chunks::CopyPath(digest_)].size());
  EXPECT_EQ(requests_.size(), 2u);
}

// A run stopped in the middle leaves the start of the new file in the part; the next one keeps
// it and fetches only what came after.
TEST_F(ChunkedFetchTest, TheNextRunGoesOnFromWhatABrokenOneAssembled) {
  // Without the old file, whatever the second run reuses can only come from the part.
  std::filesystem::remove(oldPath_);
  const ChunkedOutcome broken = Fetch(250 * 1024);
  EXPECT_EQ(broken.result, Result::Fallback);
  EXPECT_TRUE(broken.partSound);
  ASSERT_GT(part_.size(), 200 * 1024u);
  EXPECT_EQ(part_, now_.substr(0, part_.size()));
  // The tail belongs to no chunk of the new file. The next run has to cut it off through keepPart
  // before appending, or the part could not equal the new file.
  part_ += "a cut chunk";  // a kill in the middle of a write
  const ChunkedOutcome next = Fetch();
  ASSERT_EQ(next.result, Result::Assembled) << next.why;
  EXPECT_EQ(part_, now_);
  EXPECT_GT(next.reused, 200 * 1024u);
}

TEST_F(ChunkedFetchTest, EachDamagedOrLyingCopyFallsBackWithItsReason) {
  const std::string index = chunks::IndexPath(digest_);
  const std::string copy = chunks::CopyPath(digest_);
  const std::string other = chunk_test::TextBytes(400 * 1024, 77);
  struct Case {
    const char* name;
    std::function<void(std::map<std::string, std::string>&)> change;
    // The start of the expected reason; the rest of the text is left open.
    const char* why;
  };
  const std::vector<Case> cases = {
      {"no index (404)", [&](auto& files) { files.erase(index); }, "index: HTTP 404"},
      {"a cut index", [&](auto& files) { files[index].resize(files[index].size() - 9); },
       "index: index damaged"},
      {"a damaged index", [&](auto& files) { files[index][60] ^= 1; }, "index: index damaged"},
      {"another file's index",
       [&](auto& files) { files[index] = test_support::MakeChunkCopy(other).indexBytes; },
       "index: index of another file"},
      {"a lying index: sealed, of this digest, with another file's chunks",
       [&](auto& files) {
         // The chunk digests in this index agree with the copy served beside it, so the frames
         // unpack without complaint. Only the digest of the whole assembled file gives the lie
         // away.
         test_support::ChunkCopy lie = test_support::MakeChunkCopy(other);
         lie.index.fileDigest = digest_;
         files[index] = chunks::WriteChunkIndex(lie.index);
         files[copy] = lie.copyBytes;
       },
       "the assembled file does not have the line's digest"},
      {"no copy", [&](auto& files) { files.erase(copy); }, "copy: HTTP 404"},
      {"a damaged frame",
       [&](auto& files) {
         // Flips bits at 20000, 20997 and so on, so that any frame of 997 bytes or more beyond
         // that point is hit, whichever ones the plan fetches.
         for (std::size_t at = 20000; at < files[copy].size(); at += 997) files[copy][at] ^= 0x55;
       },
       "copy: "},
      {"a copy cut short (the old file gone, so its end is fetched)",
       [&](auto& files) {
         files[copy].resize(files[copy].size() - 100);
         std::filesystem::remove(oldPath_);
       },
       "copy: "},
  };
  const auto whole = server_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = whole;
    // Fetch writes the part file only when part_ holds something, so the string and the file are
    // both cleared to start a case without a part. The old file is written anew because a case may
    // have removed it.
    part_.clear();
    std::filesystem::remove(partPath_);
    test_support::WriteFileBytes(oldPath_, old_);
    c.change(server_);
    const ChunkedOutcome outcome = Fetch();
    EXPECT_EQ(outcome.result, Result::Fallback);
    EXPECT_EQ(outcome.why.rfind(c.why, 0), 0u) << outcome.why;
    EXPECT_EQ(outcome.reused, 0u);
    // A part reported as sound may be kept for a later run, so it must be an exact start of the
    // new file; an empty one passes.
    if (outcome.partSound) {
      EXPECT_EQ(part_, now_.substr(0, part_.size()));
    }
  }
}

TEST_F(ChunkedFetchTest, AStopIsNoFallback) {
  // Progress now answers false, which has to end the run as stopped and not as a reason to fall
  // back.
  stop_ = true;
  EXPECT_EQ(Fetch().result, Result::Stopped);
}

}  // namespace

// The new file written from a plan: old chunks copied, frames unpacked as they arrive, and a
// copy that lies in any way refused before a wrong byte is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chunk_copy_maker.h"
#include "chunk_test_data.h"
#include "chunks/chunk_assembly.h"
#include "temp_folder.h"

namespace {

using chunks::AssemblyError;

// Each offset is the sum of the lengths before it, so lengths of 5000 and 7000 give chunks at 0
// and 5000. The digest covers the chunk's bytes alone, so equal bytes at different offsets get
// equal digests.
std::vector<chunks::Chunk> ChunksOf(std::string_view bytes) {
  std::vector<chunks::Chunk> result;
  std::uint64_t offset = 0;
  for (const std::uint32_t length : chunks::ChunkLengths(bytes, test_support::kTestChunkSizes)) {
    result.push_back({offset, length, chunks::ChunkDigestOf(bytes.substr(offset, length))});
    offset += length;
  }
  return result;
}

// `now` is a 430 KiB variant of the 400 KiB `old`. The replacement keeps the length, so the
// insertion still lands at old offset 250 KiB, and everything behind it moves by 30 KiB: old
// offset 300 KiB becomes 330 KiB. Reuse there means copying old chunks to other offsets.
struct Files {
  std::string old = chunk_test::TextBytes(300 * 1024, 5) + chunk_test::NoiseBytes(100 * 1024, 6);
  std::string now;
  Files() {
    now = old;
    now.replace(40 * 1024, 2000, chunk_test::NoiseBytes(2000, 7));
    now.insert(250 * 1024, chunk_test::TextBytes(30 * 1024, 8));
  }
};

class ChunkAssemblyTest : public ::testing::Test {
 protected:
  // Assembles `now` from `old` (on disk) and `copy`, as served by `serve`; what was written.
  std::string Assemble(
      const test_support::ChunkCopy& copy, std::string_view partBytes,
      const std::function<std::string(std::string_view copyBytes, std::uint64_t first,
                                      std::uint64_t last)>& serve = nullptr) {
    const chunks::ChunkPlan plan =
        chunks::PlanChunks(copy.index, ChunksOf(partBytes), ChunksOf(files_.old));
    // Starts with just the part bytes the plan keeps, so the result is the whole new file and not
    // only what this run wrote.
    std::string written(partBytes.substr(0, plan.partBytes));
    chunks::AssemblyIo io;
    io.oldFile = oldPath_;
    io.write = [&](std::string_view bytes) { written.append(bytes); };
    io.fetch = [&](std::uint64_t first, std::uint64_t last, const chunks::RangeReceiver& receive) {
      ++requests_;
      // `last` is inclusive, hence the + 1: a request for 0 to 999 is answered with 1000 bytes.
      const std::string answer = serve ? serve(copy.copyBytes, first, last)
                                       : copy.copyBytes.substr(first, last - first + 1);
      // In pieces that split frames anywhere.
      for (std::size_t at = 0; at < answer.size(); at += 1000)
        receive(std::string_view(answer).substr(at, 1000));
    };
    // `done` has to count the kept part too, because `written` began with it.
    io.progress = [&](std::uint64_t done) {
      EXPECT_EQ(done, written.size());
      return true;
    };
    // An AssemblyError passes straight through, and `written` is lost with it; a test that wants
    // the bytes written before a refusal has to bring its own AssemblyIo.
    chunks::AssembleChunks(copy.index, plan, io);
    return written;
  }

  // Plans are cut from files_.old in memory while the copying reads oldPath_, so the two must hold
  // the same bytes unless a test wants them to disagree.
  void SetUp() override { test_support::WriteFileBytes(oldPath_, files_.old); }

  Files files_;
  // Must stay above oldPath_, whose initializer calls folder_.path(): members are built in the
  // order they are declared.
  test_support::TempFolder folder_;
  std::filesystem::path oldPath_ = folder_.path() / "old.dat";
  int requests_ = 0;
};

TEST_F(ChunkAssemblyTest, WritesTheNewFileFromOldChunksPartAndFrames) {
  for (const bool dictionary : {true, false}) {
    SCOPED_TRACE(dictionary ? "with a dictionary" : "without");
    const test_support::ChunkCopy copy =
        test_support::MakeChunkCopy(files_.now, test_support::kTestChunkSizes, dictionary);
    requests_ = 0;
    EXPECT_EQ(Assemble(copy, ""), files_.now);
    // Checked here because the next Assemble adds its own requests to the same counter.
    EXPECT_LE(requests_, 4);
    // A part a broken run left: its leading chunks stay, its cut last one is written again.
    EXPECT_EQ(Assemble(copy, std::string_view(files_.now).substr(0, 200 * 1024 + 77)), files_.now);
  }
  // A first install: nothing to reuse, every frame fetched, in one request.
  const test_support::ChunkCopy copy = test_support::MakeChunkCopy(files_.now);
  // The file and files_.old are emptied together, so the plan gets no old chunks to copy.
  test_support::WriteFileBytes(oldPath_, "");
  files_.old.clear();
  requests_ = 0;
  EXPECT_EQ(Assemble(copy, ""), files_.now);
  EXPECT_EQ(requests_, 1);
}

TEST_F(ChunkAssemblyTest, ACopyThatLiesIsRefusedBeforeAWrongByteIsWritten) {
  const test_support::ChunkCopy copy = test_support::MakeChunkCopy(files_.now);
  using Serve = std::function<std::string(std::string_view, std::uint64_t, std::uint64_t)>;
  // Flips every `step`-th byte from `from` to `to` of the copy.
  const auto flip = [](std::uint64_t from, std::uint64_t to, std::uint64_t step) -> Serve {
    // Captures by value, since the returned function outlives the parameters of `flip`.
    return [=](std::string_view bytes, std::uint64_t first, std::uint64_t last) {
      std::string answer(bytes.substr(first, last - first + 1));
      // `at` counts from the start of the copy and the answer from `first`: with `first` 1000,
      // copy byte 1007 is answer[7]. Requests that miss the damaged stretch are answered
      // unchanged.
      for (std::uint64_t at = from; at < to; at += step) {
        if (at >= first && at <= last) answer[at - first] ^= 0x40;
      }
      return answer;
    };
  };
  const chunks::ChunkPlan plan = chunks::PlanChunks(copy.index, {}, ChunksOf(files_.old));
  // The damage must hit a frame that is really requested. A frame whose chunk comes from the old
  // file would never be fetched and the case would pass unnoticed, so the plan's last range picks
  // it.
  const chunks::ChunkEntry& fetched = copy.index.chunks[plan.ranges.back().firstChunk];
  const std::uint64_t middle = fetched.frameOffset + fetched.frameLength / 2;
  struct Case {
    const char* name;
    Serve serve;
    AssemblyError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"a damaged frame", flip(middle, middle + 1, 1), AssemblyError::Kind::Frame},
      {"a damaged dictionary", flip(0, copy.index.dictionaryLength, 7), AssemblyError::Kind::Frame},
      {"an answer cut short",
       [](std::string_view bytes, std::uint64_t first, std::uint64_t last) {
         return std::string(bytes.substr(first, last - first));
       },
       AssemblyError::Kind::Range},
      {"an answer running on",
       [](std::string_view bytes, std::uint64_t first, std::uint64_t last) {
         return std::string(bytes.substr(first, last - first + 2));
       },
       AssemblyError::Kind::Range},
      {"the copy of another file",
       [](std::string_view, std::uint64_t first, std::uint64_t last) {
         // The index still describes files_.now and the answer has the length asked for, so only
         // the content can give the copy away.
         const test_support::ChunkCopy other =
             test_support::MakeChunkCopy(chunk_test::TextBytes(600 * 1024, 99));
         return other.copyBytes.substr(first, last - first + 1);
       },
       AssemblyError::Kind::Frame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Assemble(copy, "", c.serve);
      ADD_FAILURE() << "taken";
    } catch (const AssemblyError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
  // The old file changed after it was cut: the chunk is no longer there.
  test_support::WriteFileBytes(oldPath_, chunk_test::NoiseBytes(files_.old.size(), 1));
  // The plan still lists the chunks of the former old file, while the disk now holds noise of the
  // same size; a read gets its full length but the wrong bytes.
  chunks::AssemblyIo io;
  io.oldFile = oldPath_;
  std::string written;
  io.write = [&](std::string_view bytes) { written.append(bytes); };
  io.fetch = [&](std::uint64_t first, std::uint64_t last, const chunks::RangeReceiver& receive) {
    receive(std::string_view(copy.copyBytes).substr(first, last - first + 1));
  };
  try {
    chunks::AssembleChunks(copy.index, plan, io);
    ADD_FAILURE() << "taken";
  } catch (const AssemblyError& e) {
    EXPECT_EQ(e.kind(), AssemblyError::Kind::OldFile) << e.what();
  }
  // Holds for an empty `written` as well: the refusal may come before or after some good chunks,
  // but no wrong byte may precede it.
  EXPECT_EQ(written, files_.now.substr(0, written.size())) << "what was written is the new start";
}

}  // namespace

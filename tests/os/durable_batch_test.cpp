// Files put in place in batches: none moves before its batch is finished, each moves in the order
// it came and is reported after all of them moved, and a batch is due by bytes or by time.
#include "os/durable_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/replacement.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// A new content for `name` in `game`, received whole and handed to `batch`; `events` gets
// "placed NAME" or "failed NAME" when its batch reports it.
void Receive(os::DurableBatch& batch, const TempFolder& game, const std::string& name,
             const std::string& content, std::vector<std::string>& events) {
  auto replacement = std::make_shared<os::FileReplacement>(game / name);
  replacement->File().Write(content.data(), content.size());
  replacement->File().StartWriteOut();
  batch.Add({&replacement->File(), content.size(), replacement->Target(),
             [replacement] { replacement->Place(); },
             [&events, name, &game](const std::string& failure) {
               // Every file of the batch is in place before the first is reported.
               events.push_back((failure.empty() ? "placed " : "failed ") + name + " " +
                                game.Read("a.txt") + game.Read("b.txt"));
             }});
}

TEST(DurableBatch, MovesNothingUntilFinishedThenAllInOrderBeforeReporting) {
  TempFolder game;
  game.Write("a.txt", "old a");
  std::vector<std::string> events;
  {
    os::DurableBatch batch;
    Receive(batch, game, "a.txt", "A", events);
    Receive(batch, game, "b.txt", "B", events);
    EXPECT_FALSE(batch.Due());
    EXPECT_EQ(game.Read("a.txt"), "old a");
    EXPECT_FALSE(fs::exists(game.path() / "b.txt"));
    // A second content for a file the batch holds waits for the first to be in place.
    EXPECT_TRUE(batch.Holds(os::ReplacementTarget(os::PlatformPath(game / "a.txt"))));
    EXPECT_FALSE(batch.Holds(os::ReplacementTarget(os::PlatformPath(game / "c.txt"))));
    batch.Finish();
    EXPECT_TRUE(batch.Empty());
    Receive(batch, game, "a.txt", "A2", events);
    // Given up unmoved, and unreported, when the batch goes unfinished.
  }
  EXPECT_EQ(events, (std::vector<std::string>{"placed a.txt AB", "placed b.txt AB"}));
  EXPECT_EQ(game.Read("a.txt"), "A");
  // Nothing of ours stays beside the files.
  EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), {}), 2);
}

TEST(DurableBatch, AFileThatCannotBeMovedFailsAlone) {
  TempFolder game;
  std::vector<std::string> events;
  os::DurableBatch batch;
  Receive(batch, game, "a.txt", "A", events);
  batch.Add({nullptr, 1, game.path() / "in-use.exe",
             [] { throw os::FileError("in use by launcher.exe"); },
             [&events](const std::string& failure) { events.push_back(failure); }});
  Receive(batch, game, "b.txt", "B", events);
  batch.Finish();
  EXPECT_EQ(events, (std::vector<std::string>{"placed a.txt AB", "in use by launcher.exe",
                                              "placed b.txt AB"}));
}

#ifndef _WIN32
// POSIX writes a batch out at one go: when that fails, no file of it takes an old one's place,
// since which one the disk failed is not known. (Windows flushes each file on its own.)
TEST(DurableBatch, ABatchThatCannotBeWrittenOutMovesNothing) {
  TempFolder game;
  game.Write("a.txt", "old a");
  std::vector<std::string> events;
  os::DurableBatch batch;
  Receive(batch, game, "a.txt", "A", events);
  bool moved = false;
  // A file whose folder is gone by the time the batch is finished.
  os::OutputFile orphan(game / "c.receive");
  fs::remove(game.path() / "c.receive");
  batch.Add(
      {&orphan, 1, game.path() / "gone" / "c.txt", [&moved] { moved = true; },
       [&events](const std::string& failure) { events.push_back(failure.empty() ? "" : "x"); }});
  batch.Finish();
  EXPECT_FALSE(moved);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "failed a.txt old a") << "its place stays as it was";
  EXPECT_EQ(events[1], "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), {}), 1) << "its receive file goes";
}
#endif

TEST(DurableBatch, IsDueAtItsBytesOrOnceItsFirstFileWaitedItsTime) {
  std::uint32_t now = 0;
  const os::BatchLimits limits{.bytes = 100, .milliseconds = 1000};
  const auto add = [](os::DurableBatch& batch, std::uint64_t bytes) {
    batch.Add({nullptr, bytes, "f", [] {}, nullptr});
  };
  os::DurableBatch byTime(limits, [&now] { return now; });
  EXPECT_FALSE(byTime.Due()) << "an empty batch is never due";
  now = 0xFFFFFF00u;  // the tick count wraps while the batch waits
  add(byTime, 60);
  now += 999;
  add(byTime, 39);
  EXPECT_FALSE(byTime.Due());
  now += 1;
  EXPECT_TRUE(byTime.Due()) << "the first file waited its time";

  os::DurableBatch byBytes(limits, [&now] { return now; });
  add(byBytes, 60);
  add(byBytes, 40);
  EXPECT_TRUE(byBytes.Due()) << "the batch reached its bytes";
}

}  // namespace

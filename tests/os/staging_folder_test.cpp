// An archive's entries moved into place by a run stopped after any one of its changes: the next
// start puts the game folder back exactly as it was before the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "os/file_stamp.h"
#include "os/replacement.h"
#include "temp_folder.h"
#include "test_seam.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

// Everything below a folder, the staging folder too: each name with its content (or "<folder>",
// or the link's target) and permission bits.
using Tree = std::map<std::string, std::pair<std::string, unsigned>>;

Tree TreeOf(const fs::path& folder) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    const fs::file_status status = entry.symlink_status();
    std::string content = fs::is_symlink(status)     ? "-> " + fs::read_symlink(entry).string()
                          : fs::is_directory(status) ? "<folder>"
                                                     : ReadFileBytes(entry.path());
    tree[name] = {content, static_cast<unsigned>(status.permissions())};
  }
  return tree;
}

// Links are left to POSIX: a Windows game folder holds none.
#ifdef _WIN32
constexpr bool kLinks = false;
#else
constexpr bool kLinks = true;
#endif

// The game as the player has it: files the archive replaces (one of them read-only, one reached
// through a link), one it leaves, a folder it adds to.
void MakeGame(const fs::path& game) {
  WriteFileBytes(game / "game.exe", "old game");
  WriteFileBytes(game / "data/maps/a.map", "old map");
  fs::permissions(game / "data/maps/a.map",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  WriteFileBytes(game / "data/keep.txt", "player's notes");
  WriteFileBytes(game / "real/sound.pak", "old sound");
  if (kLinks) fs::create_symlink("real/sound.pak", game / "sound.pak");
}

// What the archive unpacked: replacements, new files in old and new folders, a new link.
void Unpack(const fs::path& entries) {
  WriteFileBytes(entries / "game.exe", "new game");
  WriteFileBytes(entries / "data/maps/a.map", "new map");
  WriteFileBytes(entries / "data/maps/b.map", "added map");
  WriteFileBytes(entries / (kLinks ? "sound.pak" : "real/sound.pak"), "new sound");
  WriteFileBytes(entries / "mods/extra/one.dat", "added one");
  if (kLinks) fs::create_symlink("one.dat", entries / "mods/extra/latest");
}

// Thrown from inside Apply, it ends the run there as a kill would: nothing is undone, and the
// staging folder keeps its journal.
struct Stopped {};

constexpr int kNever = -1;

// Applies the archive, the run stopped right after change number `stopAt` (kNever: not).
// True when Apply got to its end and put the archive in place.
bool ApplyStoppedAt(const fs::path& game, int stopAt) {
  test_support::TestSeam stop(os::SetStagingChangeHookForTesting, [stopAt](int changes) {
    if (changes == stopAt) throw Stopped();
  });
  try {
    os::StagingFolder staging(game);
    Unpack(staging.Entries());
    return staging.Apply();
  } catch (const Stopped&) {
    return false;
  }
}

TEST(StagingFolder, AKillAfterAnyChangeIsPutBackAtTheNextStart) {
  TempFolder before;
  MakeGame(before.path());
  const Tree old = TreeOf(before.path());
  ASSERT_EQ(old.size(), kLinks ? 8u : 7u);  // four files, a link, three folders

  int stopAt = 0;
  for (;; ++stopAt) {
    SCOPED_TRACE("stopped after change " + std::to_string(stopAt));
    TempFolder game;
    MakeGame(game.path());
    if (ApplyStoppedAt(game.path(), stopAt)) break;
    ASSERT_TRUE(fs::exists(game.path() / ".updater-unpack~/journal"));
    ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
    EXPECT_EQ(TreeOf(game.path()), old);
  }
  // Every change was a place to stop: made folders, second names kept, files moved in.
  EXPECT_GE(stopAt, kLinks ? 10 : 8);

  // Run to its end, the archive is in place whole and stays so at the next start.
  TempFolder game;
  MakeGame(game.path());
  ASSERT_TRUE(ApplyStoppedAt(game.path(), kNever));
  const Tree applied = TreeOf(game.path());
  EXPECT_EQ(applied.at("game.exe").first, "new game");
  EXPECT_EQ(applied.at("real/sound.pak").first, "new sound");
  EXPECT_EQ(applied.at("data/maps/a.map").first, "new map");
  EXPECT_EQ(applied.at("data/maps/a.map").second, old.at("data/maps/a.map").second);
  if (kLinks) {
    EXPECT_EQ(applied.at("sound.pak").first, "-> real/sound.pak");
    EXPECT_EQ(applied.at("mods/extra/latest").first, "-> one.dat");
  }
  ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
  EXPECT_EQ(TreeOf(game.path()), applied);
}

// The caller keeps its window answering between the steps, and may ask for a stop at any of
// them: whatever was moved by then is put back in the same run; once everything is in place it
// stays, and what is left of the staging folder goes at the next start.
TEST(StagingFolder, AStopAskedForAtAnyStepLeavesTheArchiveWholeOrNotAtAll) {
  TempFolder before;
  MakeGame(before.path());
  const Tree old = TreeOf(before.path());
  Tree applied;
  {
    TempFolder game;
    MakeGame(game.path());
    ASSERT_TRUE(ApplyStoppedAt(game.path(), kNever));
    applied = TreeOf(game.path());
  }
  const auto outsideStaging = [](Tree tree) {
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with(".updater"); });
    return tree;
  };

  int undone = 0;
  for (int stopAt = 1;; ++stopAt) {
    SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
    TempFolder game;
    MakeGame(game.path());
    int steps = 0;
    bool done = false;
    {
      os::StagingFolder staging(game.path(), [&] { return ++steps < stopAt; });
      Unpack(staging.Entries());
      done = staging.Apply();
    }
    if (!done) ++undone;
    EXPECT_FALSE(fs::exists(game.path() / ".updater-unpack~/journal")) << "settled in the run";
    EXPECT_EQ(outsideStaging(TreeOf(game.path())), done ? applied : old);
    ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
    EXPECT_EQ(TreeOf(game.path()), done ? applied : old);
    if (steps < stopAt) break;  // the run met no stop
  }
  // A stop before each entry is looked at, and between each two moves.
  EXPECT_GE(undone, kLinks ? 12 : 10);

  // Each file placed carries the stamp it has in place.
  TempFolder game;
  MakeGame(game.path());
  os::StagingFolder staging(game.path());
  Unpack(staging.Entries());
  ASSERT_TRUE(staging.Apply());
  ASSERT_EQ(staging.Placed().size(), 5u);
  for (const os::StagingFolder::PlacedFile& file : staging.Placed()) {
    SCOPED_TRACE(file.path.string());
    ASSERT_TRUE(file.stamp.has_value());
    EXPECT_EQ(file.stamp, os::StampOf(game.path() / file.path));
  }
}

TEST(StagingFolder, AGameFolderMovedBetweenTheRunsIsPutBackWhereItIsNow) {
  TempFolder place;
  MakeGame(place.path() / "game");
  const Tree old = TreeOf(place.path() / "game");
  ASSERT_FALSE(ApplyStoppedAt(place.path() / "game", 6));  // halfway
  fs::rename(place.path() / "game", place.path() / "moved");
  ASSERT_TRUE(os::RemoveStagingFolder(place.path() / "moved"));
  EXPECT_EQ(TreeOf(place.path() / "moved"), old);
}

TEST(StagingFolder, WhatCannotBePutBackYetWaitsAndHoldsLaterArchives) {
  TempFolder game;
  MakeGame(game.path());
  const Tree old = TreeOf(game.path());
  // Stopped once game.exe's new content is in (the entries come in the folder's order); then
  // something the old one cannot be moved over takes its name.
  for (int stopAt = 0; ReadFileBytes(game.path() / "game.exe") != "new game"; ++stopAt) {
    ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
    ASSERT_FALSE(ApplyStoppedAt(game.path(), stopAt));
  }
  fs::remove(game.path() / "game.exe");
  WriteFileBytes(game.path() / "game.exe/in-the-way", "");

  EXPECT_FALSE(os::RemoveStagingFolder(game.path()));
  {
    // Another archive meanwhile changes nothing, and leaves the waiting one as it is.
    os::StagingFolder later(game.path());
    WriteFileBytes(later.Entries() / "data/keep.txt", "overwritten");
    EXPECT_FALSE(later.Apply());
  }
  EXPECT_EQ(ReadFileBytes(game.path() / "data/keep.txt"), "player's notes");

  fs::remove_all(game.path() / "game.exe");
  ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
  EXPECT_EQ(TreeOf(game.path()), old);
}

}  // namespace

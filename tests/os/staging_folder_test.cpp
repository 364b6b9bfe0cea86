// An archive's entries moved into place by a process killed after any one of its changes: the
// next start puts the game folder back exactly as it was before the archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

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
    const std::string name = entry.path().lexically_relative(folder).string();
    const fs::file_status status = entry.symlink_status();
    std::string content = fs::is_symlink(status)     ? "-> " + fs::read_symlink(entry).string()
                          : fs::is_directory(status) ? "<folder>"
                                                     : ReadFileBytes(entry.path());
    tree[name] = {content, static_cast<unsigned>(status.permissions())};
  }
  return tree;
}

// The game as the player has it: files the archive replaces (one of them read-only, one reached
// through a link), one it leaves, a folder it adds to.
void MakeGame(const fs::path& game) {
  WriteFileBytes(game / "game.exe", "old game");
  WriteFileBytes(game / "data/maps/a.map", "old map");
  fs::permissions(game / "data/maps/a.map", fs::perms(0444));
  WriteFileBytes(game / "data/keep.txt", "player's notes");
  WriteFileBytes(game / "real/sound.pak", "old sound");
  fs::create_symlink("real/sound.pak", game / "sound.pak");
}

// What the archive unpacked: replacements, new files in old and new folders, a new link.
void Unpack(const fs::path& entries) {
  WriteFileBytes(entries / "game.exe", "new game");
  WriteFileBytes(entries / "data/maps/a.map", "new map");
  WriteFileBytes(entries / "data/maps/b.map", "added map");
  WriteFileBytes(entries / "sound.pak", "new sound");
  WriteFileBytes(entries / "mods/extra/one.dat", "added one");
  fs::create_symlink("one.dat", entries / "mods/extra/latest");
}

constexpr int kApplied = 3;  // the child's exit status once Apply returned true

// Applies the archive in a child process that ends, as if killed, right after change number
// `stopAt` (-1: never). Returns the child's exit status: kApplied when it got to the end.
int ApplyStoppedAt(const fs::path& game, int stopAt) {
  const pid_t child = fork();
  if (child == 0) {
    test_support::TestSeam stop(os::SetStagingChangeHookForTesting, [stopAt](int changes) {
      if (changes == stopAt) _exit(0);
    });
    bool applied = false;
    {
      os::StagingFolder staging(game);
      Unpack(staging.Entries());
      applied = staging.Apply();
    }
    _exit(applied ? kApplied : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StagingFolder, AKillAfterAnyChangeIsPutBackAtTheNextStart) {
  TempFolder before;
  MakeGame(before.path());
  const Tree old = TreeOf(before.path());
  ASSERT_EQ(old.size(), 8u);  // four files, a link, three folders

  int stopAt = 0;
  for (;; ++stopAt) {
    SCOPED_TRACE("stopped after change " + std::to_string(stopAt));
    TempFolder game;
    MakeGame(game.path());
    const int status = ApplyStoppedAt(game.path(), stopAt);
    if (status == kApplied) break;
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
    EXPECT_EQ(TreeOf(game.path()), old);
  }
  // Every change was a place to stop: made folders, second names kept, files moved in.
  EXPECT_GE(stopAt, 8);

  // Run to its end, the archive is in place whole and stays so at the next start.
  TempFolder game;
  MakeGame(game.path());
  ASSERT_EQ(ApplyStoppedAt(game.path(), -1), kApplied);
  const Tree applied = TreeOf(game.path());
  EXPECT_EQ(applied.at("game.exe").first, "new game");
  EXPECT_EQ(applied.at("real/sound.pak").first, "new sound");
  EXPECT_EQ(applied.at("sound.pak").first, "-> real/sound.pak");
  EXPECT_EQ(applied.at("data/maps/a.map"), std::make_pair(std::string("new map"), 0444u));
  EXPECT_EQ(applied.at("mods/extra/latest").first, "-> one.dat");
  ASSERT_TRUE(os::RemoveStagingFolder(game.path()));
  EXPECT_EQ(TreeOf(game.path()), applied);
}

TEST(StagingFolder, AGameFolderMovedBetweenTheRunsIsPutBackWhereItIsNow) {
  TempFolder place;
  MakeGame(place.path() / "game");
  const Tree old = TreeOf(place.path() / "game");
  ASSERT_EQ(ApplyStoppedAt(place.path() / "game", 6), 0);  // halfway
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
    ASSERT_EQ(ApplyStoppedAt(game.path(), stopAt), 0);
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

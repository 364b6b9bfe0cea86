// An archive's entries moved into place by a run stopped after any one of its changes: the next
// start puts the game folder back exactly as it was before the archive.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/file_stamp.h"
#include "os/reserved_names.h"
#include "os/sha256.h"
#include "os/staging_folder.h"
#include "os/staging_journal.h"
#include "temp_folder.h"
#include "test_seam.h"
#include "util/sha256_text.h"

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

// The journal as a stopped run left it, its content changed by `change` (which gets the game
// folder's parent too, for paths beside it) and sealed again when `reseal`.
using JournalChange = std::function<void(std::string& journal, const fs::path& beside)>;

std::string Sealed(std::string body) {
  os::Sha256Hasher hasher;
  hasher.Update(body.data(), body.size());
  return body + "end " + util::Sha256Hex(hasher.Finish()) + "\n";
}

// Replaces the recorded place "game.exe" by `place` (in the path's own units) and seals again.
void RecordedGameExeBecomes(std::string& journal, const fs::path& place) {
  const fs::path::string_type from = fs::path("game.exe").native();
  const std::string old =
      std::to_string(from.size() * sizeof(from[0])) + ":" +
      std::string(reinterpret_cast<const char*>(from.data()), from.size() * sizeof(from[0]));
  const fs::path::string_type& to = place.native();
  const std::string replaced =
      std::to_string(to.size() * sizeof(to[0])) + ":" +
      std::string(reinterpret_cast<const char*>(to.data()), to.size() * sizeof(to[0]));
  const std::size_t at = journal.find(old);
  ASSERT_NE(at, std::string::npos);
  journal.replace(at, old.size(), replaced);
  journal = Sealed(journal.substr(0, journal.size() - 69));
}

// A journal that is not whole, not sealed, too long or names a place outside the game is never
// acted on; without it no old content is lost (each is in place or still kept aside), nothing
// outside the game changes, and the start goes on.
TEST(StagingFolder, AJournalNotToBeTrustedIsNeverActedOn) {
  const std::vector<std::pair<std::string, JournalChange>> cases = {
      {"cut by one byte", [](std::string& j, const fs::path&) { j.pop_back(); }},
      {"a byte changed", [](std::string& j, const fs::path&) { j[j.size() / 2] ^= 1; }},
      {"an absolute place, sealed",
       [](std::string& j, const fs::path& beside) {
         RecordedGameExeBecomes(j, beside / "victim");
       }},
      {"a place above the game, sealed",
       [](std::string& j, const fs::path&) {
         RecordedGameExeBecomes(j, fs::path("..") / "victim");
       }},
  };
  TempFolder before;
  MakeGame(before.path());
  const Tree old = TreeOf(before.path());
  for (const auto& [name, change] : cases) {
    for (int stopAt = 0; stopAt < 8; ++stopAt) {
      SCOPED_TRACE(name + ", stopped after change " + std::to_string(stopAt));
      TempFolder place;
      const fs::path game = place.path() / "game";
      MakeGame(game);
      WriteFileBytes(place.path() / "victim", "not the game's");
      ASSERT_FALSE(ApplyStoppedAt(game, stopAt));
      const fs::path journal = game / ".updater-unpack~/journal";
      std::string bytes = ReadFileBytes(journal);
      change(bytes, place.path());
      WriteFileBytes(journal, bytes);

      ASSERT_TRUE(os::RemoveStagingFolder(game));
      EXPECT_EQ(ReadFileBytes(place.path() / "victim"), "not the game's");
      EXPECT_FALSE(fs::exists(journal));
      for (const auto& [file, content] : old) {
        if (content.first == "<folder>" || content.first.rfind("-> ", 0) == 0) continue;
        const bool inPlace = ReadFileBytes(game / file) == content.first;
        const bool kept = ReadFileBytes(game / ".updater-unpack~/old" / file) == content.first;
        EXPECT_TRUE(inPlace || kept) << file;
      }
      // The next archive is applied, and what is kept stays kept.
      const bool anyKept = fs::exists(game / ".updater-unpack~");
      const Tree kept = anyKept ? TreeOf(game / ".updater-unpack~") : Tree();
      ASSERT_TRUE(ApplyStoppedAt(game, kNever));
      EXPECT_EQ(ReadFileBytes(game / "game.exe"), "new game");
      if (anyKept) {
        EXPECT_EQ(TreeOf(game / ".updater-unpack~"), kept);
      }
    }
  }
}

// A journal of no regular file (a FIFO, a folder, a link) or of any length beyond the bound is
// not read, nor waited for.
TEST(StagingFolder, AJournalOfTheWrongKindOrLengthIsNotRead) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"oversize", [](const fs::path& j) { fs::resize_file(j, os::kLongestStagingJournal + 1); }},
      {"a folder",
       [](const fs::path& j) {
         fs::remove(j);
         fs::create_directory(j);
       }},
#ifndef _WIN32
      {"a FIFO",
       [](const fs::path& j) {
         fs::remove(j);
         ASSERT_EQ(mkfifo(j.c_str(), 0600), 0);
       }},
      {"a link to the journal",
       [](const fs::path& j) {
         fs::rename(j, j.parent_path().parent_path().parent_path() / "journal");
         fs::create_symlink("../../journal", j);
       }},
#endif
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    TempFolder place;
    const fs::path game = place.path() / "game";
    MakeGame(game);
    ASSERT_FALSE(ApplyStoppedAt(game, 6));  // halfway
    change(game / ".updater-unpack~/journal");
    const std::vector<std::pair<std::string, std::string>> replaced = {
        {"game.exe", "old game"}, {"data/maps/a.map", "old map"}, {"real/sound.pak", "old sound"}};
    std::vector<std::string> newBefore;
    for (const auto& [file, content] : replaced) {
      if (ReadFileBytes(game / file) != content) newBefore.push_back(file);
    }
    ASSERT_FALSE(newBefore.empty());
    ASSERT_TRUE(os::RemoveStagingFolder(game));
    // Not rolled back by it: what was moved in stays, and the old content it replaced is kept.
    for (const auto& [file, content] : replaced) {
      const bool wasNew = std::find(newBefore.begin(), newBefore.end(), file) != newBefore.end();
      EXPECT_EQ(ReadFileBytes(game / file) != content, wasNew) << file;
      if (wasNew) {
        EXPECT_EQ(ReadFileBytes(game / ".updater-unpack~/old" / file), content) << file;
      }
    }
  }
}

// A staging folder that is a link, or holds links in the places of its own folders, is never
// followed: the links go, and the archive is unpacked and applied in a real folder of ours.
TEST(StagingFolder, LinksInTheStagingFolderAreNeverFollowed) {
  if (!kLinks) GTEST_SKIP() << "a Windows game folder holds no links";
  for (const std::string linked :
       {".updater-unpack~", ".updater-unpack~/new", ".updater-unpack~/old"}) {
    SCOPED_TRACE(linked);
    TempFolder place;
    const fs::path game = place.path() / "game";
    MakeGame(game);
    WriteFileBytes(place.path() / "documents/new/letter.txt", "the player's letter");
    WriteFileBytes(place.path() / "documents/game.exe", "not the game's");
    fs::create_directories((game / linked).parent_path());
    fs::create_directory_symlink(place.path() / "documents", game / linked);
    ASSERT_TRUE(ApplyStoppedAt(game, kNever));
    EXPECT_EQ(ReadFileBytes(game / "game.exe"), "new game");
    EXPECT_EQ(ReadFileBytes(place.path() / "documents/new/letter.txt"), "the player's letter");
    EXPECT_EQ(ReadFileBytes(place.path() / "documents/game.exe"), "not the game's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / ".updater-unpack~")));
  }
}

// The updater's own files and names are never an archive's to write: such an archive is refused
// whole, whatever spelling the platform takes for the same name.
TEST(StagingFolder, EntriesOnTheUpdatersOwnNamesAreRefused) {
  TempFolder game;
  const std::vector<fs::path> own = {game.path() / "Didazuz/UpFileList.txt",
                                     game.path() / "Didazuz/verified.dat"};
  WriteFileBytes(own[0], "the list");
  constexpr bool kWindowsNames = fs::path::preferred_separator == '\\';
  // Refused here, and by some platform's updater (which the kit judges from the name alone).
  struct Case {
    std::string entry;
    bool refused;
    bool somewhere;
  };
  const std::vector<Case> cases = {
      {"Didazuz/UpFileList.txt", true, true},
      {"Didazuz/verified.dat", true, true},  // missing yet
      {"Didazuz\\UpFileList.txt", true, true},
      {"Didazuz/./UpFileList.txt", true, true},
      {"DIDAZUZ/upfilelist.TXT", kWindowsNames, true},
      {"Didazuz/UpFileList.txt. .", kWindowsNames, true},
      {".updater-unpack~/journal", true, true},
      {"data/.UPDATER-UNPACK~", kWindowsNames, true},
      {"game.exe.updater-old~", true, true},
      {"data/map.updater-receive~3", true, true},
      {"data/map.0123456789abcdef.updater-part~", true, true},
      {"data/map.0123456789abcdef.updater-hash~", true, true},
      {"Didazuz/verified.dat.updater-moved~2", true, true},
      {"maps/old.map.updater-retired~", true, true},
      {"Didazuz/UpFileList.txt.bak", false, false},
      {"UpFileList.txt", false, false},
      {"data/updater-old~", false, false},
  };
  const std::vector<fs::path> ownBelow = {"Didazuz/UpFileList.txt", "Didazuz/verified.dat"};
  for (const Case& c : cases) {
    EXPECT_EQ(os::IsOwnPlace(game.path(), fs::path(c.entry), own), c.refused) << c.entry;
    EXPECT_EQ(os::IsOwnPlaceOnAnyPlatform(fs::path(c.entry), ownBelow), c.somewhere) << c.entry;
  }
  if (kLinks) {
    fs::create_directory_symlink("Didazuz", game.path() / "data");
    EXPECT_TRUE(os::IsOwnPlace(game.path(), "data/UpFileList.txt", own));
  }

  // Refused whole: nothing of the archive is moved.
  MakeGame(game.path());
  os::StagingFolder staging(game.path(), nullptr, own);
  WriteFileBytes(staging.Entries() / "game.exe", "new game");
  WriteFileBytes(staging.Entries() / "Didazuz/UpFileList.txt", "a list of its own");
  EXPECT_FALSE(staging.Apply());
  EXPECT_EQ(staging.Refused(), fs::path("Didazuz/UpFileList.txt"));
  EXPECT_EQ(ReadFileBytes(game.path() / "game.exe"), "old game");
  EXPECT_EQ(ReadFileBytes(own[0]), "the list");
}

}  // namespace

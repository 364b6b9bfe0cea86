// Names of ours beside the longest local names, kept parts of a transfer, and file stamps: the
// pieces that let the updater move only what changed, on each platform.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "os/file_stamp.h"
#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/replacement.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// The list allows local names up to the file system's limit for one name; every name of ours
// beside such a file must fit as well, and be found again as ours at the next start.
std::string Repeat(const std::string& unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(LongNames, OurNamesBesideTheLongestNamesFitAndAreFoundAgain) {
  TempFolder game;
  // 250 bytes; 85 Chinese letters, 170 bytes in GBK and 255 in UTF-8; two names that share
  // everything but their last letter, beyond the point where ours are cut.
  const std::string ascii = Repeat("n", 246) + ".pak";
  const std::string chinese = Repeat("\xD3\xCE", 85);  // 游 in GBK
  const std::string twinA = Repeat("t", 249) + "a";
  const std::string twinB = Repeat("t", 249) + "b";
  for (const std::string& name : {ascii, chinese, twinA, twinB}) {
    SCOPED_TRACE(name.size());
    {
      os::FileReplacement replacement(game / name);
      replacement.File().Write("new", 3);
      replacement.Commit();
    }
    EXPECT_EQ(os::ReadSharedFile(game / name), "new");
    // What a stopped run leaves: a receive file and a kept part of another content, each part
    // with its hash state.
    const fs::path native = os::PlatformPath(game / name);
    for (const fs::path& leftover :
         {os::SiblingName(native, os::kReceiveEnding, 0),
          os::SiblingName(native, os::kSetAsideEnding, 3), os::PartName(native, "00112233aabbccdd"),
          os::PartName(native, "0123456789abcdef"), os::PartHashName(native, "00112233aabbccdd"),
          os::PartHashName(native, "0123456789abcdef")}) {
      EXPECT_LE(leftover.filename().native().size(), os::kLongestEntryName);
      test_support::WriteFileBytes(leftover, "left");
    }
  }
  const std::size_t before = std::distance(fs::directory_iterator(game.path()), {});
  EXPECT_EQ(before, 4u * 7u) << "every name of ours is a name of its own";

  // Only twinA is listed with a wanted part; twinB is not listed at all.
  os::RemoveLeftoversOf({game / ascii, game / chinese, game / twinA},
                        {"", "0123456789abcdef", "0123456789abcdef"});
  // Names only: the platform may spell the folder in its long-path form.
  std::set<fs::path> left;
  for (const auto& entry : fs::directory_iterator(game.path()))
    left.insert(entry.path().filename());
  const auto native = [&](const std::string& name) { return os::PlatformPath(game / name); };
  const std::set<fs::path> expected = {
      native(ascii),
      native(chinese),
      os::PartName(native(chinese), "0123456789abcdef"),
      os::PartHashName(native(chinese), "0123456789abcdef"),
      native(twinA),
      os::PartName(native(twinA), "0123456789abcdef"),
      os::PartHashName(native(twinA), "0123456789abcdef"),
      native(twinB),
      os::SiblingName(native(twinB), os::kReceiveEnding, 0),
      os::SiblingName(native(twinB), os::kSetAsideEnding, 3),
      os::PartName(native(twinB), "00112233aabbccdd"),
      os::PartName(native(twinB), "0123456789abcdef"),
      os::PartHashName(native(twinB), "00112233aabbccdd"),
      os::PartHashName(native(twinB), "0123456789abcdef"),
  };
  std::set<fs::path> expectedNames;
  for (const fs::path& path : expected) expectedNames.insert(path.filename());
  EXPECT_EQ(left, expectedNames);
}

TEST(KeptPart, AnAttemptGoesOnWhereTheLastStopped) {
  TempFolder game;
  game.Write("data.pak", "old");
  const std::string tag = "0123456789abcdef";
  {
    os::KeptPartReplacement part(game / "data.pak", tag);
    EXPECT_EQ(part.KeptSize(), 0u);
    part.File().Write("first ", 6);
  }  // a failed attempt: the part stays
  {
    os::KeptPartReplacement part(game / "data.pak", tag);
    EXPECT_EQ(part.KeptSize(), 6u);
    part.File().Write("second", 6);
    EXPECT_EQ(game.Read("data.pak"), "old");
    part.Commit();
  }
  EXPECT_EQ(game.Read("data.pak"), "first second");
  EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), {}), 1);

  {
    os::KeptPartReplacement part(game / "data.pak", tag);
    part.File().Write("stale", 5);
  }
  {
    os::KeptPartReplacement part(game / "data.pak", tag);
    EXPECT_EQ(part.KeptSize(), 5u);
    part.StartOver();
    EXPECT_EQ(part.KeptSize(), 0u);
    part.File().Write("whole", 5);
    part.Commit();
  }
  EXPECT_EQ(game.Read("data.pak"), "whole");
  {
    os::KeptPartReplacement part(game / "data.pak", tag);
    part.File().Write("bad", 3);
    part.Discard();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(game.path()), {}), 1);
}

TEST(FileStamp, ChangesWithSizeAndWriteTimeAndTellsFilesApart) {
  TempFolder folder;
  folder.Write("a.pak", "content");
  folder.Write("b.pak", "content");
  const auto a = os::StampOf(folder / "a.pak");
  const auto b = os::StampOf(folder / "b.pak");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size, 7u);
  EXPECT_NE(a->id, b->id) << "two files, two ids";
  EXPECT_EQ(os::StampOf(folder / "a.pak"), a) << "unchanged, the same stamp";
  EXPECT_EQ(os::StampOf(os::PlatformPath(folder / "a.pak")), a);

  fs::last_write_time(folder.path() / "a.pak",
                      fs::last_write_time(folder.path() / "a.pak") - std::chrono::hours(1));
  const auto older = os::StampOf(folder / "a.pak");
  ASSERT_TRUE(older);
  EXPECT_LT(older->modified, a->modified);
  EXPECT_LT(older->modified, os::FileClockNow() - 3000 * os::FileClockSecond());
  folder.Write("a.pak", "content, longer");
  EXPECT_EQ(os::StampOf(folder / "a.pak")->size, 15u);

  fs::create_directory(folder.path() / "folder");
  EXPECT_FALSE(os::StampOf(folder / "folder"));
  EXPECT_FALSE(os::StampOf(folder / "missing"));
  EXPECT_TRUE(os::IsPlainFile(folder / "a.pak"));
  EXPECT_FALSE(os::IsPlainFile(folder / "folder"));
}

// Many stamps at once read each folder once: every answer must be the one a look at the file
// gives, or a file placed by an archive would look changed at the next start.
TEST(FileStamp, AFolderReadOnceAnswersAsALookAtEachFile) {
  TempFolder folder;
  folder.Write("a.pak", "content");
  folder.Write("data/b.pak", "more content");
  folder.Write("data/c.pak", "");
  fs::create_directory(folder.path() / "data" / "sub");
  os::FolderStamps stamps;
  // Another spelling of a name (the same file on Windows, none elsewhere), a folder, names
  // that are not there, in a folder that is not there.
  for (const char* name : {"data/b.pak", "a.pak", "data/c.pak", "DATA/B.PAK", "data/sub",
                           "data/missing", "missing/x.pak", "data/b.pak"}) {
    SCOPED_TRACE(name);
    const fs::path path = (folder.path() / name).make_preferred();
    EXPECT_EQ(stamps.Of(path), os::StampOf(path));
  }
  EXPECT_TRUE(stamps.Of((folder.path() / "data" / "b.pak").make_preferred()));
}

}  // namespace

namespace {

// A part cut back to the chunks that were the new file's: what follows is appended after them,
// and a later opening finds just that.
TEST(KeptPart, ACutBackPartGoesOnFromThere) {
  TempFolder game;
  {
    os::KeptPartReplacement part(game / "a.pak", "0123456789abcdef");
    part.File().Write("goodgoodbad", 11);
    part.File().Truncate(8);
    part.File().Write("more", 4);
    EXPECT_EQ(part.File().Size(), 12u);
  }
  os::KeptPartReplacement again(game / "a.pak", "0123456789abcdef");
  EXPECT_EQ(again.KeptSize(), 12u);
  EXPECT_EQ(test_support::ReadFileBytes(again.PartPath()), "goodgoodmore");
}

}  // namespace

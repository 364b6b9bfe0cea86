// An old content set aside while its file was in use: a leftover once the new file has its name,
// the player's file itself when a run stopped before the new one moved in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// A copy set aside from a listed file, as a stopped run leaves it.
struct Copy {
  int number;
  const char* bytes;
  int hoursOld;  // its last write, before now
};

void WriteCopy(const TempFolder& game, const std::string& name, const Copy& copy) {
  const fs::path path =
      os::SiblingName(os::PlatformPath(game / name), os::kSetAsideEnding, copy.number);
  test_support::WriteFileBytes(path, copy.bytes);
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(copy.hoursOld));
}

std::vector<fs::path> NamesIn(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(SetAside, PutBackWhereItsFileIsMissingRemovedWhereItIsThere) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // what has the name before the start; none: nothing
    std::vector<Copy> copies;
    std::string after;  // the file's bytes after the start
  };
  const std::vector<Case> cases = {
      {"the new file moved in", std::string("new"), {{0, "old", 1}}, "new"},
      {"stopped between the two moves", std::nullopt, {{0, "player's", 1}}, "player's"},
      {"a numbered copy", std::nullopt, {{4, "player's", 1}}, "player's"},
      // Older copies were still in use when the last one was set aside, under the first free
      // number, which need not be the highest: the last written is the newest.
      {"the last written of several",
       std::nullopt,
       {{0, "newest", 1}, {1, "older", 3}, {2, "oldest", 5}},
       "newest"},
      {"the last written, not the highest number",
       std::nullopt,
       {{0, "older", 2}, {3, "newest", 1}},
       "newest"},
      {"every copy goes while the file is there",
       std::string("new"),
       {{0, "older", 2}, {1, "old", 1}},
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder game;
    if (c.file) game.Write("data.pak", *c.file);
    for (const Copy& copy : c.copies) WriteCopy(game, "data.pak", copy);

    os::RemoveLeftoversOf({game / "data.pak"});
    EXPECT_EQ(game.Read("data.pak"), c.after);
    EXPECT_EQ(NamesIn(game.path()), std::vector<fs::path>{"data.pak"});
  }
}

TEST(SetAside, StaysWhereItCannotBePutBack) {
  TempFolder game;
  // A folder has the name: the copy cannot take it, and removing it would lose the file.
  fs::create_directories(game.path() / "data.pak" / "inside");
  WriteCopy(game, "data.pak", {0, "player's", 1});
  WriteCopy(game, "data.pak", {1, "older", 2});
  // A file the list no longer names: not ours to put back or to remove.
  WriteCopy(game, "dropped.pak", {0, "dropped", 1});

  os::RemoveLeftoversOf({game / "data.pak"});
  EXPECT_TRUE(fs::is_directory(game.path() / "data.pak" / "inside"));
  const fs::path data = os::PlatformPath(game / "data.pak");
  EXPECT_EQ(test_support::ReadFileBytes(os::SiblingName(data, os::kSetAsideEnding, 0)), "player's");
  EXPECT_FALSE(fs::exists(os::SiblingName(data, os::kSetAsideEnding, 1)));
  EXPECT_EQ(test_support::ReadFileBytes(
                os::SiblingName(os::PlatformPath(game / "dropped.pak"), os::kSetAsideEnding, 0)),
            "dropped");
  EXPECT_FALSE(fs::exists(game.path() / "dropped.pak"));
}

// What else has a name of ours (a second name of a file elsewhere, a link, a FIFO) is never
// put back as the player's file, which would then lead out of the game folder: it goes, and a
// real copy, should there be one, takes the name.
TEST(SetAside, OnlyAFileOfOursIsPutBack) {
  TempFolder elsewhere;
  const fs::path victim = elsewhere.path() / "victim";
  struct Case {
    const char* what;
    void (*plant)(const fs::path& at, const fs::path& victim);
    bool posixOnly;
  };
  const std::vector<Case> cases = {
      {"a second name", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); },
       false},
      {"a link", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }, true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.posixOnly) continue;
#endif
    SCOPED_TRACE(c.what);
    TempFolder game;
    test_support::WriteFileBytes(victim, "victim");
    const fs::path data = os::PlatformPath(game / "data.pak");
    WriteCopy(game, "data.pak", {1, "player's", 3});
    c.plant(os::SiblingName(data, os::kSetAsideEnding, 0), victim);

    os::RemoveLeftoversOf({game / "data.pak"});
    EXPECT_EQ(game.Read("data.pak"), "player's");
    EXPECT_EQ(NamesIn(game.path()), std::vector<fs::path>{"data.pak"});
    EXPECT_EQ(test_support::ReadFileBytes(victim), "victim");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
  }
}

TEST(SetAside, ALongNameIsPutBackToTheNameItsDigestTells) {
  TempFolder game;
  // Two names that share everything but their last letter, beyond the point where the stem of
  // ours is cut: only the digest tells whose copy is whose.
  const std::string missing(249, 't');
  const std::string twinA = missing + "a";
  const std::string twinB = missing + "b";
  ASSERT_NE(os::SiblingStem(os::PlatformPath(game / twinA).filename().native()),
            os::PlatformPath(game / twinA).filename().native())
      << "the stem is cut";
  WriteCopy(game, twinA, {0, "a's", 1});
  game.Write(twinB, "b's new");
  WriteCopy(game, twinB, {0, "b's old", 1});
  // 83 Chinese letters: 166 bytes in GBK, 249 in UTF-8, and a cut stem as well.
  std::string chinese;
  for (int i = 0; i < 83; ++i) chinese += "\xD3\xCE";  // 游 in GBK
  WriteCopy(game, chinese, {2, "chinese", 1});

  os::RemoveLeftoversOf({game / twinA, game / twinB, game / chinese});
  EXPECT_EQ(game.Read(twinA), "a's");
  EXPECT_EQ(game.Read(twinB), "b's new");
  EXPECT_EQ(os::ReadSharedFile(game / chinese), "chinese");
  EXPECT_EQ(NamesIn(game.path()).size(), 3u) << "no copy is left";
}

}  // namespace

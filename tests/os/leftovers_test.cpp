// What a stopped run left beside the files of the list goes at the next start, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

TEST(Leftovers, OnlyOurNamesBesideListedFilesGo) {
  TempFolder game;
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {"a.pak", false},                   // the file itself
      {"a.pak.updater-receive~", true},   // a receive file
      {"a.pak.updater-receive~9", true},  // and its numbered forms
      {"a.pak.updater-old~", true},       // an old content set aside
      {"a.pak.updater-old~3", true},
      {"a.pak.updater-old~0", false},         // numbers start at 1
      {"a.pak.updater-old~12", false},        // and have one digit
      {"a.pak.updater-receive~x", false},     // not a name of ours
      {"b.pak.updater-receive~", false},      // beside a file the list does not name
      {"sub/d.pak.updater-old~2", true},      // in a folder of its own
      {"real/c.pak.updater-receive~", true},  // beside the file a listed link names
      {"real/x.pak.updater-old~", true},      // and beside a file listed in that same folder
      {"sub/f.pak.updater-receive~", true},   // a folder the list comes back to
  };
  for (const Case& c : cases) game.Write(c.name, "x");
  fs::create_directory(game.path() / "a.pak.updater-old~1");  // a folder is never taken
  fs::create_symlink("real/c.pak", game.path() / "c.pak");
  game.Write("real/c.pak", "content");

  os::RemoveLeftoversOf(std::vector<std::string_view>{game / "a.pak", game / "sub/d.pak",
                                                      game / "c.pak", game / "missing/e.pak",
                                                      game / "real/x.pak", game / "sub/f.pak"});
  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(game.path() / c.name), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(game.path() / "a.pak.updater-old~1"));
  EXPECT_TRUE(fs::is_symlink(game.path() / "c.pak"));
}

}  // namespace

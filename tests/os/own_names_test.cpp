// Our own names opened without following a link or waiting, and what is of the wrong kind
// cleared away without anything behind it being touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "os/files.h"
#include "os/own_names.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

// What a case plants at the name, given the name and a file outside it that must stay as it is.
struct Planted {
  const char* what;
  std::function<void(const fs::path& name, const fs::path& outside)> plant;
  os::OwnFound found;  // what OpenOwnName finds for a file
  bool movedAside;     // whether clearing keeps it under another name
  bool posixOnly;      // symbolic links and FIFOs
};

const std::vector<Planted>& Cases() {
  static const std::vector<Planted> cases = {
      {"nothing", [](const fs::path&, const fs::path&) {}, os::OwnFound::Missing, false, false},
      {"a file of ours",
       [](const fs::path& name, const fs::path&) { WriteFileBytes(name, "ours"); },
       os::OwnFound::Right, false, false},
      {"a second name of a file elsewhere",
       [](const fs::path& name, const fs::path& outside) { fs::create_hard_link(outside, name); },
       os::OwnFound::Wrong, false, false},
      {"a folder",
       [](const fs::path& name, const fs::path&) {
         fs::create_directory(name);
         WriteFileBytes(name / "inside", "kept");
       },
       os::OwnFound::Wrong, true, false},
      {"a link to a file elsewhere",
       [](const fs::path& name, const fs::path& outside) { fs::create_symlink(outside, name); },
       os::OwnFound::Wrong, false, true},
      {"a link to nothing",
       [](const fs::path& name, const fs::path& outside) {
         fs::create_symlink(outside.parent_path() / "none", name);
       },
       os::OwnFound::Wrong, false, true},
      {"a link to a folder elsewhere",
       [](const fs::path& name, const fs::path& outside) {
         fs::create_directory_symlink(outside.parent_path(), name);
       },
       os::OwnFound::Wrong, false, true},
#ifndef _WIN32
      {"a FIFO",
       [](const fs::path& name, const fs::path&) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); },
       os::OwnFound::Wrong, false, true},
#endif
  };
  return cases;
}

// Symbolic links take rights a player's account seldom has on Windows, and Wine makes none.
bool RunsHere(const Planted& planted) {
#ifdef _WIN32
  return !planted.posixOnly;
#else
  (void)planted;
  return true;
#endif
}

TEST(OwnNames, EachAccessFindsTheKindAndTouchesNothingBehindAWrongOne) {
  const std::vector<os::OwnAccess> accesses = {os::OwnAccess::Read, os::OwnAccess::Hold,
                                               os::OwnAccess::Append, os::OwnAccess::Write,
                                               os::OwnAccess::Look};
  for (const Planted& planted : Cases()) {
    if (!RunsHere(planted)) continue;
    for (const os::OwnAccess access : accesses) {
      SCOPED_TRACE(std::string(planted.what) + ", access " +
                   std::to_string(static_cast<int>(access)));
      TempFolder game;
      TempFolder elsewhere;
      const fs::path name = game.path() / "part";
      const fs::path outside = elsewhere.path() / "victim";
      WriteFileBytes(outside, "victim");
      planted.plant(name, outside);
      os::OwnOpening opening = os::OpenOwnName(name, os::OwnKind::File, access);
      const bool creates = access == os::OwnAccess::Append || access == os::OwnAccess::Write;
      const os::OwnFound expected =
          planted.found == os::OwnFound::Missing && creates ? os::OwnFound::Right : planted.found;
      EXPECT_EQ(opening.found, expected) << opening.reason;
      EXPECT_EQ(opening.handle.IsOpen(), expected == os::OwnFound::Right);
      EXPECT_EQ(ReadFileBytes(outside), "victim");
      if (planted.found == os::OwnFound::Right) {
        EXPECT_EQ(ReadFileBytes(name), access == os::OwnAccess::Write ? "" : "ours");
      }
    }
  }
}

TEST(OwnNames, AWrongKindIsClearedAndTheNameOpensAsOurs) {
  for (const Planted& planted : Cases()) {
    if (!RunsHere(planted)) continue;
    SCOPED_TRACE(planted.what);
    TempFolder game;
    TempFolder elsewhere;
    const fs::path name = game.path() / "part";
    const fs::path outside = elsewhere.path() / "victim";
    WriteFileBytes(outside, "victim");
    planted.plant(name, outside);
    os::OwnOpening opening =
        os::OpenOwnNameClearing(name, os::OwnKind::File, os::OwnAccess::Append);
    ASSERT_EQ(opening.found, os::OwnFound::Right) << opening.reason;
    EXPECT_EQ(os::LookAtOwnName(name, os::OwnKind::File), os::OwnFound::Right);
    EXPECT_EQ(ReadFileBytes(outside), "victim");
    const fs::path aside = os::SiblingName(name, os::kMovedAsideEnding, 0);
    EXPECT_EQ(fs::exists(fs::symlink_status(aside)), planted.movedAside);
    if (planted.movedAside) {
      EXPECT_EQ(ReadFileBytes(aside / "inside"), "kept");
    }
  }
}

// A file of ours that refuses to be written (the read-only attribute on Windows, no write
// permission on Linux) would fail its line at every start: it is set aside, and the name is
// written anew. (The superuser, and Wine run by it, write it as it is.)
TEST(OwnNames, AReadOnlyFileOfOursIsSetAsideForWriting) {
  TempFolder game;
  const fs::path name = game.path() / "part";
  WriteFileBytes(name, "ours");
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  os::OwnOpening opening = os::OpenOwnNameClearing(name, os::OwnKind::File, os::OwnAccess::Append);
  EXPECT_EQ(opening.found, os::OwnFound::Right) << opening.reason;
  const fs::path aside = os::SiblingName(name, os::kMovedAsideEnding, 0);
  if (fs::exists(aside)) {
    EXPECT_EQ(ReadFileBytes(aside), "ours");
    EXPECT_EQ(ReadFileBytes(name), "");
  } else {
    EXPECT_EQ(ReadFileBytes(name), "ours");
  }
  opening = os::OwnOpening();
  std::error_code ignored;
  fs::permissions(aside, fs::perms::owner_all, ignored);
}

TEST(OwnNames, AFolderIsRightOnlyAsAFolder) {
  TempFolder game;
  TempFolder elsewhere;
  const fs::path folder = game.path() / "unpack";
  fs::create_directory(folder);
  EXPECT_EQ(os::OpenOwnName(folder, os::OwnKind::Folder, os::OwnAccess::Look).found,
            os::OwnFound::Right);
  EXPECT_EQ(os::LookAtOwnName(folder, os::OwnKind::Folder), os::OwnFound::Right);

  // A file where the folder belongs is set aside; a link to a folder elsewhere goes, and what
  // it led to stays.
  const fs::path file = game.path() / "file";
  WriteFileBytes(file, "kept");
  EXPECT_EQ(os::LookAtOwnName(file, os::OwnKind::Folder), os::OwnFound::Wrong);
  EXPECT_TRUE(os::ClearWrongOwnName(file, os::OwnKind::Folder));
  EXPECT_EQ(os::LookAtOwnName(file, os::OwnKind::Folder), os::OwnFound::Missing);
  EXPECT_EQ(ReadFileBytes(os::SiblingName(file, os::kMovedAsideEnding, 0)), "kept");
#ifndef _WIN32
  WriteFileBytes(elsewhere.path() / "precious", "precious");
  const fs::path link = game.path() / "link";
  fs::create_directory_symlink(elsewhere.path(), link);
  EXPECT_EQ(os::OpenOwnName(link, os::OwnKind::Folder, os::OwnAccess::Look).found,
            os::OwnFound::Wrong);
  EXPECT_TRUE(os::ClearWrongOwnName(link, os::OwnKind::Folder));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(ReadFileBytes(elsewhere.path() / "precious"), "precious");
#endif
}

// Support reads the log's reason: a missing folder must not read as a name taken by something.
TEST(OwnNames, AFileThatCannotBeMadeSaysWhy) {
  TempFolder game;
  const fs::path inMissingFolder = game.path() / "maps" / "town.map";
  EXPECT_EQ(os::WhyNotOpened(
                os::OpenOwnNameClearing(inMissingFolder, os::OwnKind::File, os::OwnAccess::Append)),
            "its folder is missing or not a folder");
  try {
    os::OutputFile::OpenForAppend(inMissingFolder);
    ADD_FAILURE() << "a file in a missing folder opened";
  } catch (const os::FileError& error) {
    EXPECT_NE(std::string(error.what()).find("its folder is missing"), std::string::npos)
        << error.what();
  }
}

}  // namespace

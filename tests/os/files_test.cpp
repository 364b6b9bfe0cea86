#include "os/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "os/replacement.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// 游戏更新 in GBK, and its UTF-8 form as the file system holds it.
const std::string kGbkName = "\xD3\xCE\xCF\xB7\xB8\xFC\xD0\xC2";
const std::string kUtf8Name = "\xE6\xB8\xB8\xE6\x88\x8F\xE6\x9B\xB4\xE6\x96\xB0";

TEST(NativePath, ConvertsBeforeTurningBackslashesIntoSlashes) {
  EXPECT_EQ(os::NativePath(".\\Didazuz\\UpFileList.txt"), "./Didazuz/UpFileList.txt");
  EXPECT_EQ(os::NativePath("a/b\\" + kGbkName), "a/b/" + kUtf8Name);
  // 0x81 0x5C is one character (U+4E57); its second byte is not a backslash.
  EXPECT_EQ(os::NativePath("\x81\x5C\\x"), "\xE4\xB9\x97/x");
}

TEST(ExtractFilePath, KeepsFolderUpToLastSeparator) {
  EXPECT_EQ(os::ExtractFilePath("/opt/game/updater"), "/opt/game/");
  EXPECT_EQ(os::ExtractFilePath(".\\Didazuz\\ver.dat"), ".\\Didazuz\\");
  EXPECT_EQ(os::ExtractFilePath("a\\b/c"), "a\\b/");
  EXPECT_EQ(os::ExtractFilePath("updater"), "");
  EXPECT_EQ(os::ExtractFilePath("/"), "/");
  EXPECT_EQ(os::ExtractFilePath("dir/\x81\x5C"), "dir/");
}

TEST(Files, ExistenceTestsAndDelete) {
  TempFolder dir;
  dir.Write("file", "x");
  fs::create_directory(dir.path() / "sub");

  EXPECT_TRUE(os::FileExists(dir / "file"));
  EXPECT_FALSE(os::FileExists(dir / "sub"));
  EXPECT_FALSE(os::FileExists(dir / "missing"));
  EXPECT_TRUE(os::DirectoryExists(dir / "sub"));
  EXPECT_TRUE(os::DirectoryExists(dir.path().string() + "\\sub"));
  EXPECT_FALSE(os::DirectoryExists(dir / "file"));

  EXPECT_FALSE(os::DeleteFile(dir / "sub"));
  EXPECT_TRUE(os::DeleteFile(dir / "file"));
  EXPECT_FALSE(os::DeleteFile(dir / "file"));
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
}

// The list line's rule: the same file as the file system counts it, however the name is spelt,
// by a name looked up before or by one given as text.
TEST(Files, SameFileIsTheFileSystemsIdentity) {
  TempFolder dir;
  dir.Write("list.txt", "x");
  dir.Write("other.txt", "x");
  fs::create_symlink(dir.path() / "list.txt", dir.path() / "link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_hard_link(dir.path() / "list.txt", dir.path() / "hard");
  fs::create_directory(dir.path() / "sub");
  const struct {
    std::string name;
    bool same;
  } cases[] = {
      {dir / "list.txt", true},
      {dir / "./sub/../list.txt", true},
      {dir / "sub//..//list.txt", true},
      {dir.path().string() + "\\list.txt", true},
      {dir / "link", true},
      {dir / "hard", true},
      {dir / "other.txt", false},
      {dir / "missing", false},
      {dir / "dangling", false},
      {dir / "sub", false},
      {std::string(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::SameFile(os::LookUpName(c.name), dir / "list.txt"), c.same) << c.name;
    EXPECT_EQ(os::SameFile(c.name, dir / "list.txt"), c.same) << c.name;
  }
}

TEST(Files, GbkNamesReachDiskAsUtf8) {
  TempFolder dir;
  const std::string bytes("a\0\xFF\r\nb", 6);
  os::WriteWholeFile(dir.path().string() + "\\" + kGbkName, bytes);

  EXPECT_TRUE(fs::exists(dir.path() / kUtf8Name));
  EXPECT_EQ(os::ReadSharedFile(dir / kGbkName), bytes);

  os::WriteWholeFile(dir / kGbkName, "short");
  EXPECT_EQ(dir.Read(kUtf8Name), "short");
}

// The version file is written whole or not at all: a write that fails (here, the disk is full)
// leaves the earlier content, and no other file, behind.
TEST(Files, AFailedWholeFileWriteKeepsTheEarlierContent) {
  TempFolder dir;
  test_support::SmallDisk disk(dir.path() / "disk", "64k");
  if (!disk.Mounted()) GTEST_SKIP() << test_support::kNoSmallDisk;
  os::WriteWholeFile(dir / "disk/ver.dat", "7\r\n");
  EXPECT_THROW(os::WriteWholeFile(dir / "disk/ver.dat", std::string(200 * 1024, '8')),
               os::FileError);
  EXPECT_EQ(dir.Read("disk/ver.dat"), "7\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "disk"), fs::directory_iterator()),
            1);
}

TEST(Files, ReadSharedFileNamesPathAndReason) {
  TempFolder dir;
  const std::string missing = dir / "missing.txt";
  try {
    os::ReadSharedFile(missing);
    FAIL() << "no FileError";
  } catch (const os::FileError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(missing));
    EXPECT_THAT(e.what(), ::testing::HasSubstr(std::strerror(ENOENT)));
  }
  EXPECT_THROW(os::ReadSharedFile(dir.path().string()), os::FileError);  // a folder
  EXPECT_THROW(os::WriteWholeFile(dir / "no/such/folder", "x"), os::FileError);
}

TEST(Files, ReadSharedFileRefusesMoreThanItsLimit) {
  TempFolder dir;
  dir.Write("seven", "1234567");
  EXPECT_EQ(os::ReadSharedFile(dir / "seven", 7), "1234567");
  EXPECT_THROW(os::ReadSharedFile(dir / "seven", 6), os::FileError);
  // An endless device ends at the limit instead of filling the memory.
  EXPECT_THROW(os::ReadSharedFile("/dev/zero", 1 << 20), os::FileError);
}

TEST(Files, ReadSharedFileReadsRegularFilesOnlyAndNeverWaits) {
  TempFolder dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with no writer: a plain open would wait for one for ever.
  for (const std::string& path : {fifo, dir.path().string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    try {
      os::ReadSharedFile(path);
      ADD_FAILURE() << "read";
    } catch (const os::FileError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("Not a regular file"));
    }
  }
}

TEST(OutputFile, WritesFromFirstByteAndSurvivesMove) {
  TempFolder dir;
  dir.Write("out", "previous longer content");

  os::OutputFile file(dir / "out");
  file.Write("abc", 3);
  os::OutputFile moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  moved.Write("def", 3);
  moved.Write(nullptr, 0);
  moved.Close();
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(dir.Read("out"), "abcdef");

  EXPECT_THROW(moved.Write("x", 1), os::FileError);
  EXPECT_THROW(os::OutputFile(dir / "missing/out"), os::FileError);
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::string path = os::ExecutablePath();
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/os_tests")) << path;
  EXPECT_TRUE(os::FileExists(path));
}

class CheckCanReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("fine.txt", "keep");
    dir_.Write("readonly.txt", "keep");
    fs::permissions(dir_.path() / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir_.path() / "folder");
  }

  TempFolder dir_;
};

TEST_F(CheckCanReplaceTest, AcceptsReplaceableOrCreatableFiles) {
  for (const std::string& path : {dir_ / "fine.txt", dir_.path().string() + "\\fine.txt",
                                  dir_ / "new.txt", dir_ / "folder/new.txt", dir_ / kGbkName}) {
    EXPECT_NO_THROW(os::CheckCanReplace(path)) << path;
    // As a line does it: one look-up, its check, then the receive file beside the target (which
    // goes again with the replacement that is not committed).
    const os::NameLookup local = os::LookUpName(path);
    EXPECT_NO_THROW(os::CheckCanReplace(local)) << path;
    EXPECT_NO_THROW(os::FileReplacement{local}) << path;
  }
  EXPECT_EQ(dir_.Read("fine.txt"), "keep");
  EXPECT_FALSE(fs::exists(dir_.path() / "new.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "folder/new.txt"));
}

TEST_F(CheckCanReplaceTest, RefusesWhatCannotBeReplaced) {
  // The read-only case holds for the superuser too, who may write any file.
  for (const std::string& path :
       {dir_ / "readonly.txt", dir_ / "folder", dir_ / "folder\\", dir_ / "missing/new.txt",
        dir_ / "fine.txt/new.txt", std::string(), dir_ / std::string(300, 'n')}) {
    EXPECT_THROW(os::CheckCanReplace(path), os::FileError) << path;
    const os::NameLookup local = os::LookUpName(path);
    EXPECT_THROW(
        {
          os::CheckCanReplace(local);
          os::FileReplacement replacement(local);
        },
        os::FileError)
        << path;
  }
  EXPECT_EQ(dir_.Read("readonly.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "folder"));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

TEST_F(CheckCanReplaceTest, RefusesNewFileInReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may create files in any folder";
  fs::permissions(dir_.path() / "folder", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(os::CheckCanReplace(dir_ / "folder/new.txt"), os::FileError);
  EXPECT_THROW(os::FileReplacement(os::LookUpName(dir_ / "folder/new.txt")), os::FileError);
}

}  // namespace

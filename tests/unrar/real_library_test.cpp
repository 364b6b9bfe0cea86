#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "rar_fixture.h"
#include "small_disk.h"

namespace {

using Lines = std::vector<std::string>;

std::string Text(int lines, const std::string& seed) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += seed + " line " + std::to_string(i) + "\n";
  return text;
}

struct TreeCase {
  const char* name;
  const char* switches;
  FileTree files;
  const char* destination;  // UTF-8, below the temporary folder
};
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

class ArchiveTreeTest : public RarTest, public ::testing::WithParamInterface<TreeCase> {};

// A sound archive unpacks file for file, with its folders, and reports only its statuses.
TEST_P(ArchiveTreeTest, UnpacksEveryFile) {
  const TreeCase& c = GetParam();
  WriteTree(Root() / "src", c.files);
  Rar(Root() / "src", std::string("a -r ") + c.switches + " ../update.rar *");

  const fs::path destination = Root() / c.destination;
  fs::create_directories(destination);
  EXPECT_EQ(Extract(Root() / "update.rar", destination).lines,
            (Lines{"opening", "opened", "closed"}));
  for (const auto& [name, content] : c.files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(destination / name));
    EXPECT_EQ(ReadFileBytes(destination / name), content);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveTreeTest,
    ::testing::Values(TreeCase{"CompressedWithFolders",
                               "-m5 -ma5",
                               {{"readme.txt", Text(400, "readme")},
                                {"data/maps/level2/map.dat", Text(2000, "map")},
                                {"data/empty.txt", ""}},
                               "out"},
                      TreeCase{"Solid",
                               "-s -m3",
                               {{"a.txt", Text(300, "same words")},
                                {"b.txt", Text(300, "same words")},
                                {"sub/c.txt", Text(50, "other")}},
                               "out"},
                      // Chinese entry names, and a destination folder whose name is Chinese too.
                      TreeCase{
                          "ChineseNames",
                          "-m3",
                          {{"\xE5\x9C\xB0\xE5\x9B\xBE/\xE6\x96\xB0\xE5\x9C\xB0\xE5\x9B\xBE.txt",
                            Text(20, "map")},
                           {"\xE8\xAF\xB4\xE6\x98\x8E.txt", "readme"}},
                          "\xE6\xB8\xB8\xE6\x88\x8F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RarTest, ReplacesAnExistingFile) {
  WriteTree(Root() / "src", {{"sub/config.ini", "new=1\n"}});
  Rar(Root() / "src", "a -r ../update.rar *");
  const fs::path destination = Root() / "out";
  WriteFileBytes(destination / "sub/config.ini", "old content, longer than the new one\n");
  fs::permissions(destination / "sub/config.ini", fs::perms::owner_read | fs::perms::group_read);

  EXPECT_EQ(Extract(Root() / "update.rar", destination).lines,
            (Lines{"opening", "opened", "closed"}));
  EXPECT_EQ(ReadFileBytes(destination / "sub/config.ini"), "new=1\n");
}

TEST_F(RarTest, ArchiveCommentAndNone) {
  const std::string comment = "Bienvenue\nsur le serveur\n";
  WriteFileBytes(Root() / "comment.txt", comment);
  WriteTree(Root() / "src", {{"a.txt", "a"}});
  Rar(Root() / "src", "a -z../comment.txt ../commented.rar a.txt");
  Rar(Root() / "src", "a ../plain.rar a.txt");

  EXPECT_EQ(Extract(Root() / "commented.rar", Root() / "out").lines,
            (Lines{"opening", "opened", "comment " + comment, "closed"}));
  EXPECT_EQ(lastComment_, comment);
  EXPECT_EQ(lastCommentLength_, static_cast<int>(comment.size()));

  EXPECT_EQ(Extract(Root() / "plain.rar", Root() / "out").lines,
            (Lines{"opening", "opened", "closed"}));
  EXPECT_EQ(lastComment_, "");
  EXPECT_EQ(lastCommentLength_, 0);
}

// Without OnPassword the library gets an empty password: the run reports it and writes nothing.
// Encrypted data, or encrypted names too: with no hook to ask, the library gets an empty
// password and nothing is written.
TEST_F(RarTest, EncryptedArchiveWithoutPasswordHook) {
  for (const char* switches : {"-psesame", "-hpsesame"}) {
    SCOPED_TRACE(switches);
    WriteTree(Root() / "src", {{"secret.txt", Text(100, "secret")}});
    Rar(Root() / "src", std::string("a ") + switches + " ../locked.rar secret.txt");

    const Lines lines = Extract(Root() / "locked.rar", Root() / "out").lines;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "opening");
    EXPECT_EQ(lines[1], "opened");
    EXPECT_EQ(lines[2], "error 0 Pas de mot de passe!");
    EXPECT_EQ(lines[3], expected::kPasswordUsedStatus);
    EXPECT_EQ(lines.back(), "closed");
    EXPECT_FALSE(fs::exists(Root() / "out" / "secret.txt"));
    fs::remove(Root() / "locked.rar");
  }
}

// The second of three volumes is missing: with no hook to name it, the run must end by itself.
// The library asks for the password while reading headers (names encrypted) or while
// extracting (data encrypted); either way the hook's answer reaches it.
TEST_F(RarTest, PasswordFromTheHook) {
  for (const char* switches : {"-psesame", "-hpsesame"}) {
    SCOPED_TRACE(switches);
    const fs::path out = Root() / (std::string("out") + switches);
    WriteTree(Root() / "src", {{"secret.txt", Text(100, "secret")}});
    Rar(Root() / "src", std::string("a ") + switches + " ../locked.rar secret.txt");

    TUnRarArchive extractor;
    ExtractorEvents events;
    events.AttachTo(extractor);
    extractor.OnPassword = [](TUnRarArchive&, std::string& password) { password = "sesame"; };
    extractor.ArchiveFile = util::Utf8ToGbk((Root() / "locked.rar").string());
    extractor.DestinationFolder = util::Utf8ToGbk((out / "").string());
    extractor.SetMode(0);
    extractor.Extract();

    EXPECT_EQ(events.lines.front(), "opening");
    EXPECT_EQ(events.lines.back(), "closed");
    for (const std::string& line : events.lines)
      EXPECT_EQ(line.rfind("error", 0), std::string::npos);
    EXPECT_EQ(ReadFileBytes(out / "secret.txt"), Text(100, "secret"));
    fs::remove(Root() / "locked.rar");
  }
}

// A stored file whose data no longer matches its checksum: the library's error state sticks,
// and the run must end by itself, leaving no damaged file behind.
TEST_F(RarTest, DamagedDataEndsTheRun) {
  const std::string data = Text(2000, "payload");
  WriteTree(Root() / "src", {{"a.txt", data}, {"b.txt", Text(10, "b")}});
  Rar(Root() / "src", "a -m0 ../damaged.rar a.txt b.txt");
  std::string archive = ReadFileBytes(Root() / "damaged.rar");
  const std::size_t at = archive.find("payload line 1000");
  ASSERT_NE(at, std::string::npos);
  archive[at] ^= 0x20;
  WriteFileBytes(Root() / "damaged.rar", archive);

  auto run = std::async(std::launch::async,
                        [&] { return Extract(Root() / "damaged.rar", Root() / "out").lines; });
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the extraction of a damaged archive does not end\n");
    std::_Exit(1);
  }
  EXPECT_EQ(run.get(), (Lines{"opening", "opened",
                              "error 12 donn\xE9"
                              "es corrompues",
                              "closed"}));
  EXPECT_FALSE(fs::exists(Root() / "out" / "a.txt"));
  EXPECT_FALSE(fs::exists(Root() / "out" / "b.txt"));
}

// The same damaged entry over files the destination already has: they all stay as they were.
TEST_F(RarTest, DamagedDataOverExistingFilesChangesNothing) {
  const std::string data = Text(2000, "payload");
  WriteTree(Root() / "src", {{"1.txt", "new first"}, {"a.txt", data}, {"b.txt", "new b"}});
  Rar(Root() / "src", "a -m0 ../damaged.rar 1.txt a.txt b.txt");
  std::string archive = ReadFileBytes(Root() / "damaged.rar");
  archive[archive.find("payload line 1000")] ^= 0x20;
  WriteFileBytes(Root() / "damaged.rar", archive);
  WriteTree(Root() / "out", {{"1.txt", "old first"}, {"a.txt", "old a"}, {"b.txt", "old b"}});

  TUnRarArchive extractor;
  extractor.ArchiveFile = util::Utf8ToGbk((Root() / "damaged.rar").string());
  extractor.DestinationFolder = util::Utf8ToGbk((Root() / "out" / "").string());
  extractor.SetMode(0);
  extractor.Extract();
  EXPECT_FALSE(extractor.Unpacked());
  for (const auto& [name, content] :
       FileTree{{"1.txt", "old first"}, {"a.txt", "old a"}, {"b.txt", "old b"}}) {
    EXPECT_EQ(ReadFileBytes(Root() / "out" / name), content) << name;
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Root() / "out")) ++entries;
  EXPECT_EQ(entries, 3u) << "nothing of the archive is left in the destination";
}

// A comment larger than the buffer is reported, and the entries are extracted all the same.
TEST_F(RarTest, CommentLargerThanTheBuffer) {
  WriteTree(Root(), {{"comment.txt", std::string(70000, 'c')}});
  WriteTree(Root() / "src", {{"a.txt", "a"}});
  Rar(Root() / "src", "a -z../comment.txt ../commented.rar a.txt");

  const Lines lines = Extract(Root() / "commented.rar", Root() / "out").lines;
  EXPECT_EQ(lines, (Lines{"opening", "opened", "error 20 buffer trop petit", "closed"}));
  EXPECT_EQ(ReadFileBytes(Root() / "out" / "a.txt"), "a");
}

TEST_F(RarTest, MissingVolumeEndsTheRun) {
  std::mt19937 random(7);
  std::string noise(60 * 1024, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  WriteTree(Root() / "src", {{"big.bin", noise}});
  Rar(Root() / "src", "a -m0 -v20k ../set.rar big.bin");
  ASSERT_TRUE(fs::exists(Root() / "set.part3.rar"));
  fs::remove(Root() / "set.part2.rar");

  auto run = std::async(std::launch::async,
                        [&] { return Extract(Root() / "set.part1.rar", Root() / "out").lines; });
  if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the extraction of a set with a missing volume does not end\n");
    std::_Exit(1);
  }
  EXPECT_EQ(run.get(), (Lines{"opening", "opened", "error 15 Volumn-Error", "closed"}));
  EXPECT_FALSE(fs::exists(Root() / "out" / "big.bin"));
}

// Files that are no archive: the open fails, and nothing else is asked of the library.
TEST_F(RarTest, NotAnArchive) {
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"empty.rar", ""}, {"notes.rar", "This is a text file, not an archive.\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Root() / c.name, c.content);
    EXPECT_EQ(Extract(Root() / c.name, Root() / "out").lines, (Lines{"opening",
                                                                     "error 13 Archive d\xE9"
                                                                     "fectueuse"}));
  }
}

// The names an archive holds come out right whatever the program's locale has become since it
// started: a window toolkit may set it from an environment that names no UTF-8 locale.
TEST_F(RarTest, ChineseNamesWhateverTheProgramsLocale) {
  const FileTree files = {{"\xE5\x9C\xB0\xE5\x9B\xBE/\xE8\xAF\xB4\xE6\x98\x8E.txt", "map"}};
  WriteTree(Root() / "src", files);
  Rar(Root() / "src", "a -r ../update.rar *");
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  const Lines lines = Extract(Root() / "update.rar", Root() / "out").lines;
  std::setlocale(LC_CTYPE, previous.c_str());
  EXPECT_EQ(lines, (Lines{"opening", "opened", "closed"}));
  EXPECT_EQ(ReadFileBytes(Root() / "out" / files.begin()->first), "map");
}

// An archive that replaces the very library file the extractor has loaded: the old file is
// never written into (a program that maps it would die of it), and the library goes on working.
TEST_F(RarTest, AnArchiveMayReplaceTheLibraryInUse) {
  const fs::path game = Root() / "game";
  fs::create_directories(game);
  fs::copy_file(UNRAR_SYSTEM_LIBRARY, game / "libunrar.so");
  std::string newer = ReadFileBytes(UNRAR_SYSTEM_LIBRARY);
  newer += std::string(4096, '\0');  // a different file, still a loadable library
  WriteTree(Root() / "src", {{"libunrar.so", newer}, {"after.txt", "after"}});
  Rar(Root() / "src", "a -m1 ../library.rar libunrar.so");
  Rar(Root() / "src", "a ../after.rar after.txt");

  std::optional<TUnRarArchive> made;
  {
    const test_support::TestSeam candidates(
        unrar::SetUnRarLibraryCandidatesForTesting,
        std::vector<std::string>{util::Utf8ToGbk((game / "libunrar.so").string())});
    made.emplace();
  }
  TUnRarArchive& extractor = *made;
  ASSERT_TRUE(unrar::UnRarLoaded());
  ExtractorEvents events;
  events.AttachTo(extractor);
  extractor.DestinationFolder = util::Utf8ToGbk((game / "").string());
  extractor.SetMode(0);
  for (const char* archive : {"library.rar", "after.rar"}) {
    SCOPED_TRACE(archive);
    extractor.ArchiveFile = util::Utf8ToGbk((Root() / archive).string());
    extractor.Extract();
    EXPECT_TRUE(extractor.Unpacked());
  }
  EXPECT_EQ(events.lines, (Lines{"opening", "opened", "closed", "opening", "opened", "closed"}));
  EXPECT_EQ(ReadFileBytes(game / "libunrar.so"), newer);
  EXPECT_EQ(ReadFileBytes(game / "after.txt"), "after");
}

// The destination's disk fills up while unpacking: nothing of the archive is put in place.
TEST_F(RarTest, AFullDiskChangesNothing) {
  const fs::path disk = Root() / "disk";
  test_support::SmallDisk smallDisk(disk, "512k");
  if (!smallDisk.Mounted()) GTEST_SKIP() << test_support::kNoSmallDisk;
  std::mt19937 random(11);
  std::string noise(1024 * 1024, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  WriteTree(Root() / "src", {{"a.txt", "new a"}, {"big.bin", noise}});
  Rar(Root() / "src", "a -m0 ../update.rar a.txt big.bin");
  WriteFileBytes(disk / "a.txt", "old a");

  TUnRarArchive extractor;
  extractor.ArchiveFile = util::Utf8ToGbk((Root() / "update.rar").string());
  extractor.DestinationFolder = util::Utf8ToGbk((disk / "").string());
  extractor.SetMode(0);
  extractor.Extract();
  EXPECT_FALSE(extractor.Unpacked());
  EXPECT_EQ(ReadFileBytes(disk / "a.txt"), "old a");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"a.txt"});
}

TEST_F(RarTest, ModeNeverSetWritesNothing) {
  WriteTree(Root() / "src", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
  Rar(Root() / "src", "a -r ../update.rar *");
  fs::create_directories(Root() / "out");
  EXPECT_EQ(Extract(Root() / "update.rar", Root() / "out", /*setMode=*/false).lines,
            (Lines{"opening", "opened", "closed"}));
  EXPECT_TRUE(fs::is_empty(Root() / "out"));
}

}  // namespace

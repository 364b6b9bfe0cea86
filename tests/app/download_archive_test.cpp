// Fetching one entry that is an archive: it is unpacked into the updater's folder whole or not
// at all, with the real unrar library, and a close during the unpack stops it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "app/transfer_speed.h"
#include "download_fixture.h"
#include "os/staging_folder.h"
#include "test_seam.h"
#include "unrar/archive_chain.h"
#include "unrar/unrar_archive.h"

namespace {

namespace fs = std::filesystem;
using test_support::DownloadTest;
using test_support::FixtureServer;
using test_support::ReadFileBytes;
using test_support::Script;
using test_support::Send;
using test_support::WriteFileBytes;

TEST_F(DownloadTest, AnArchiveIsUnpackedIntoTheUpdatersFolderAndDeleted) {
  const std::string archive = MakeArchive();
  FixtureServer server({{Send(Ok(archive))}});

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/patch/maps.rar"), "maps.rar"));

  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v3\n");
  EXPECT_EQ(ReadFileBytes(unpacked_ / "说明.txt"), "notes\n");
  EXPECT_TRUE(Names(root()).empty()) << "the archive is deleted, and nothing is left beside it";
  EXPECT_EQ(Form1->Label1->Caption(), texts::kUnpacking);
  EXPECT_EQ(Form1->Gauge2->MaxValue(), static_cast<int>(archive.size()));
  EXPECT_EQ(Form1->Gauge2->Progress(), static_cast<int>(archive.size()));
  EXPECT_EQ(Form1->LabelTotal->Caption().rfind("\xB5\xB1\xC7\xB0\xCB\xD9\xB6\xC8: \r", 0), 0u);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /update/patch/maps.rar HTTP/1.1\r\n", 0), 0u);
}

TEST_F(DownloadTest, OnlyNamesEndingInLowerCaseRarAreUnpacked) {
  struct Case {
    const char* name;
    bool archive;
  };
  const Case cases[] = {
      {"UPDATE.RAR", false}, {"patch.Rar", false}, {"ar", false}, {"x.rar", true}, {"xrar", true}};
  const std::string archive = MakeArchive();
  std::vector<Script> scripts;
  for (std::size_t i = 0; i < std::size(cases); ++i) scripts.push_back({Send(Ok(archive))});
  FixtureServer server(scripts);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/any"), c.name));
    EXPECT_EQ(Unpacked(), c.archive);
    EXPECT_EQ(fs::exists(root() / c.name), !c.archive) << "an archive is deleted after unpacking";
    if (!c.archive) {
      EXPECT_EQ(ReadFileBytes(root() / c.name), archive);
    }
    fs::remove_all(unpacked_);
  }
}

// Damaged, cut and incomplete archives over files the updater's folder already has: nothing of
// the archive is put in place, the old files stay, the archive goes and the entry fails. A
// sound archive after them still unpacks.
TEST_F(DownloadTest, AnArchiveThatCannotBeUnpackedWholeChangesNothing) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", "new a\n"}, {"b.bin", Noise(60 * 1024, 1)}, {"c.txt", "new c\n"}};
  std::string damaged = MakeArchiveOf(files, "-m0");
  damaged[damaged.find(files[1].second.substr(30000, 64))] ^= 0x20;
  const std::string sound = MakeArchiveOf(files, "-m0");
  const std::string cut = sound.substr(0, sound.size() * 2 / 3);
  // The library takes these for whole archives: every entry but no end block (its last eight
  // bytes), the marker and one byte, and one byte too many.
  const std::string noEndBlock = sound.substr(0, sound.size() - 8);
  ASSERT_EQ(unrar::WalkArchiveChain(noEndBlock).fault, "no end-of-archive block");
  const std::string nineBytes = sound.substr(0, 9);
  const std::string trailingByte = sound + "x";
  const std::string firstVolume = MakeArchiveOf(files, "-m0 -v20k", "set.rar");
  ASSERT_TRUE(fs::exists(root() / "set.part3.rar"));
  fs::remove(root() / "set.part2.rar");

  struct Case {
    const char* name;
    const std::string& archive;
    const char* localName;
  };
  const Case cases[] = {{"a flipped byte in stored data", damaged, "patch.rar"},
                        {"cut short", cut, "patch.rar"},
                        {"cut before the end block", noEndBlock, "patch.rar"},
                        {"cut after nine bytes", nineBytes, "patch.rar"},
                        {"a byte after the end block", trailingByte, "patch.rar"},
                        {"a missing volume", firstVolume, "set.part1.rar"}};
  std::vector<Script> scripts;
  for (const Case& c : cases) scripts.push_back({Send(Ok(c.archive))});
  scripts.push_back({Send(Ok(sound))});
  FixtureServer server(scripts);
  fs::create_directories(unpacked_);
  WriteFileBytes(unpacked_ / "a.txt", "old a\n");
  WriteFileBytes(unpacked_ / "b.bin", "old b\n");
  const std::set<std::string> updaterFolderBefore = Names(updaterFolder_);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/patch.rar"), c.localName));
    EXPECT_EQ(ReadFileBytes(unpacked_ / "a.txt"), "old a\n");
    EXPECT_EQ(ReadFileBytes(unpacked_ / "b.bin"), "old b\n");
    EXPECT_EQ(Names(unpacked_), (std::set<std::string>{"a.txt", "b.bin"}));
    EXPECT_FALSE(fs::exists(root() / c.localName));
    EXPECT_EQ(Names(updaterFolder_), updaterFolderBefore);
  }
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/patch.rar"), "patch.rar"));
  EXPECT_EQ(ReadFileBytes(unpacked_ / "a.txt"), "new a\n");
  EXPECT_EQ(ReadFileBytes(unpacked_ / "b.bin"), files[1].second);
  EXPECT_EQ(ReadFileBytes(unpacked_ / "c.txt"), "new c\n");
  EXPECT_EQ(Names(updaterFolder_), updaterFolderBefore);
}

TEST_F(DownloadTest, AnExtractorThatRaisesStillLosesTheArchive) {
  FixtureServer server({{Send(Ok(MakeArchive()))}});
  Extractor->OnArchiveStatus = [](TUnRarArchive&, const std::string&, TUnRarStatus) {
    throw std::runtime_error("a hook failed");
  };
  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/maps.rar"), "maps.rar"));
  EXPECT_FALSE(fs::exists(root() / "maps.rar"));
  EXPECT_FALSE(Unpacked());
}

// During a long unpack the window is pumped at most every 100 ms; a close seen there stops the
// unpack at once, with nothing of the archive in place, and the close work runs. An archive
// checked against its digest stays for the next start, which applies it without a request.
TEST_F(DownloadTest, AClosingDuringAnUnpackStopsItAndKeepsACheckedArchive) {
  // Many entries, so that the library hands over data many times.
  const fs::path source = root() / "archive-source";
  const std::string top = unpacked_.filename().string();
  fs::create_directories(source / top);
  for (int i = 0; i < 40; ++i) {
    WriteFileBytes(source / top / ("part" + std::to_string(i) + ".dat"),
                   std::string(20000, 'a' + i % 26));
  }
  ASSERT_TRUE(test_support::RunRar(source, "a -r ../many.rar " + top));
  const std::string archive = ReadFileBytes(root() / "many.rar");
  fs::remove(root() / "many.rar");

  for (const bool withDigest : {false, true}) {
    SCOPED_TRACE(withDigest ? "with a digest" : "without a digest");
    const std::optional<util::Sha256Digest> digest =
        withDigest ? std::optional(DigestOf(archive)) : std::nullopt;
    FixtureServer server({{Send(Ok(archive))}});
    // Each reading of the clock moves it on by 30 ms.
    static std::uint32_t clock = 0;
    std::optional<test_support::TestSeam<std::uint32_t (*)()>> ticks;
    ticks.emplace(SetTickSourceForTesting, [] { return clock += 30; });
    std::vector<std::uint32_t> pumps;
    driver().OnPump = [&](int) {
      if (Form1->Label1->Caption() != texts::kUnpacking) return;
      pumps.push_back(clock);
      if (pumps.size() == 2) driver().PostCloseRequest(*Form1);
    };
    app().Run();

    const bool ok = Form1->DownloadAndUnpack(server.Url("/update/many.rar"), "many.rar", digest);
    ticks.reset();

    EXPECT_FALSE(ok);
    EXPECT_EQ(pumps.size(), 2u) << "the first pump after the close request stops the unpack";
    if (pumps.size() == 2) {
      EXPECT_GE(pumps[1] - pumps[0], kUnpackPaintPeriodMs);
    }
    EXPECT_TRUE(app().Terminated());
    EXPECT_EQ(Extractor, nullptr);
    EXPECT_FALSE(fs::exists(unpacked_)) << "nothing of the archive is in place";
    EXPECT_EQ(fs::exists(root() / "many.rar"), withDigest);

    if (withDigest) {
      StartWindow();
      EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/many.rar"), "many.rar", digest));
      EXPECT_EQ(ReadFileBytes(unpacked_ / "part39.dat"), std::string(20000, 'a' + 39 % 26));
      EXPECT_FALSE(fs::exists(root() / "many.rar"));
      EXPECT_EQ(server.Requests().size(), 1u);
    }
    TearDown();
    SetUp();
  }
}

// The moves of many entries into place keep the window answering; a close among them takes the
// window away at once, stops them and puts back what was moved before the close work runs.
TEST_F(DownloadTest, AClosingAmongTheMovesPutsBackWhatWasMoved) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.push_back({"part" + std::to_string(i) + ".dat", "new"});
  const std::string archive = MakeArchiveOf(files, "-idq");
  FixtureServer server({{Send(Ok(archive))}});
  // Each reading of the clock moves it on by 10 ms.
  static std::uint32_t clock = 0;
  test_support::TestSeam ticks(SetTickSourceForTesting, [] { return clock += 10; });
  constexpr int kCloseAfterMove = 12;
  int moves = 0;
  int pumpsAmongMoves = 0;
  bool closePosted = false;
  bool closeHandled = false;  // the pump that runs the close has begun
  bool shownAfterClose = false;
  test_support::TestSeam changes(os::SetStagingChangeHookForTesting, [&](int made) {
    moves = made;
    if (made != kCloseAfterMove) return;
    driver().PostCloseRequest(*Form1);
    closePosted = true;
  });
  driver().OnPump = [&](int) {
    if (closeHandled) shownAfterClose = shownAfterClose || driver().Shown(*Form1);
    closeHandled = closeHandled || closePosted;
    if (moves > 0) ++pumpsAmongMoves;
  };
  app().Run();

  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/made.rar"), "made.rar"));
  EXPECT_GE(pumpsAmongMoves, 3) << "the window was pumped among the moves and their undoing";
  EXPECT_LE(moves, kCloseAfterMove + 4) << "the close stopped the moves within a few steps";
  EXPECT_FALSE(shownAfterClose) << "the window went at the close";
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(Extractor, nullptr);
  EXPECT_FALSE(fs::exists(unpacked_)) << "what was moved is put back";
  EXPECT_FALSE(fs::exists(fs::path(updaterFolder_) / ".updater-unpack~" / "journal"));
}

}  // namespace

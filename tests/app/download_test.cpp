// Fetching one entry: DownloadAndUnpack against a scripted server on a loopback port: what a
// transfer leaves when it fails, is closed, is killed or meets a full disk, and the names and
// files beside the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/texts.h"
#include "app/transfer_speed.h"
#include "download_fixture.h"
#include "os/files.h"
#include "short_timeouts.h"
#include "small_disk.h"
#include "test_seam.h"
#include "unrar/unrar_archive.h"
#include "util/auto_reset.h"
#include "util/gbk.h"

namespace {

namespace fs = std::filesystem;
using test_support::Close;
using test_support::DownloadTest;
using test_support::FixtureServer;
using test_support::Pause;
using test_support::ReadFileBytes;
using test_support::Script;
using test_support::Send;
using test_support::WriteFileBytes;

std::uint32_t FakeNow = 0;
std::uint32_t FakeTicks() { return FakeNow; }

// `count` sends of `bytes`, each after a pause of `pauseMs`, after `first`.
Script Trickle(std::string first, const std::string& bytes, int pauseMs, int count) {
  Script script = {Send(std::move(first))};
  for (int i = 0; i < count; ++i) {
    script.push_back(Pause(pauseMs));
    script.push_back(Send(bytes));
  }
  return script;
}

TEST_F(DownloadTest, AFailedTransferKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    Script script;
  };
  // Every byte of the trickles comes within the idle wait of 500 ms: only the head's deadline
  // (here 1.5 s) and the speed floor (1 KiB/s over every second) end them.
  const std::vector<Case> cases = {
      {"not found", {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnope!")}},
      {"redirect", {Send("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n")}},
      {"body cut short",
       {Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"), Pause(50), Close()}},
      {"dropped before the headers", {Send("HTTP/1.1 200 O"), Close()}},
      {"header trickle", Trickle("HTTP/1.1 200 OK\r\n", "X", 300, 30)},
      {"body trickle",
       Trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "0123456789", 300, 30)},
      {"never reads the request", {test_support::IgnoreRequest(), Pause(10000)}},
  };
  std::vector<Script> scripts;
  for (const Case& c : cases) scripts.push_back(c.script);
  FixtureServer server(scripts);
  WriteFileBytes(root() / "data.rar", "the earlier file\n");
  const test_support::ShortTimeouts shortTimeouts;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form1->Label1->SetCaption("Label1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/data.rar"), "data.rar"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(ReadFileBytes(root() / "data.rar"), "the earlier file\n");
    EXPECT_EQ(Names(root()), std::set<std::string>{"data.rar"});
    EXPECT_EQ(Form1->Label1->Caption(), texts::kDownloading);
  }
  EXPECT_FALSE(Form1->DownloadAndUnpack(
      "http://127.0.0.1:" + std::to_string(test_support::UnusedPort()) + "/update/data.rar",
      "data.rar"));
  EXPECT_EQ(ReadFileBytes(root() / "data.rar"), "the earlier file\n");
}

TEST_F(DownloadTest, ASuccessfulTransferReplacesTheEarlierFile) {
  FixtureServer server({{Send(Ok("the new content\n"))}});
  WriteFileBytes(root() / "data.dat", "the earlier, longer content\n");
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/data.dat"), "data.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "data.dat"), "the new content\n");
  EXPECT_EQ(Names(root()), std::set<std::string>{"data.dat"});
  EXPECT_EQ(Form1->Label1->Caption(), texts::kDownloading);
}

TEST_F(DownloadTest, ALocalFileThatCannotBeMadeRaisesBeforeAnyRequest) {
  FixtureServer server({{Send(Ok("new"))}});
  WriteFileBytes(root() / "locked.dat", "kept\n");
  fs::permissions(root() / "locked.dat", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(root() / "a-folder");

  for (const std::string name : {"missing/x.dat", "locked.dat", "a-folder"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Form1->DownloadAndUnpack(server.Url("/update/x"), name), std::exception);
  }
  EXPECT_EQ(ReadFileBytes(root() / "locked.dat"), "kept\n");
  EXPECT_FALSE(fs::exists(root() / "missing"));
  EXPECT_TRUE(server.Requests().empty());
}

// A file that can be received but not put in place (on Windows, one held against renaming; here
// a folder that takes its name during the transfer) fails its line with the reason, without
// raising: the run goes on to the next line, and nothing of the transfer is left.
TEST_F(DownloadTest, AFileThatCannotBePutInPlaceFailsItsLineWithTheReason) {
  WriteFileBytes(root() / "b.dat", "old\n");
  FixtureServer server({{Send(Ok("the new body\n"))}});
  const auto work = Form1->IdHTTP1->OnWork;
  Form1->IdHTTP1->OnWork = [&](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
    std::error_code ignored;
    if (!fs::is_directory(root() / "b.dat")) {
      fs::remove(root() / "b.dat", ignored);
      fs::create_directories(root() / "b.dat" / "inside", ignored);
    }
    work(sender, mode, count);
  };
  bool ok = true;
  EXPECT_NO_THROW(ok = Form1->DownloadAndUnpack(server.Url("/update/b.dat"), "b.dat"));
  EXPECT_FALSE(ok);
  EXPECT_EQ(Form1->Label1->Hint().rfind("Cannot replace \"b.dat\": ", 0), 0u)
      << Form1->Label1->Hint();
  EXPECT_TRUE(fs::is_directory(root() / "b.dat" / "inside"));
  EXPECT_EQ(Names(root()), (std::set<std::string>{"b.dat"}));
}

// A server that sets cookies by the hundred, or a few near 4 KiB, must not make the later
// requests of the run too large for servers to take.
TEST_F(DownloadTest, ACookieFloodLeavesLaterRequestsWithinBounds) {
  std::string flood = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 250; ++i) flood += "Set-Cookie: c" + std::to_string(i) + "=" + "v\r\n";
  for (const char* name : {"a", "b", "c"}) {
    flood += "Set-Cookie: " + std::string(name) + "=" + std::string(3900, 'x') + "\r\n";
  }
  flood += "Content-Length: 2\r\n\r\nok";
  FixtureServer server({{Send(flood)}, {Send(Ok("next"))}});

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/first.dat"), "first.dat"));
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/next.dat"), "next.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "next.dat"), "next");

  ASSERT_EQ(server.Requests().size(), 2u);
  const std::string request = server.Requests()[1];
  const std::size_t start = request.find("\r\nCookie: ");
  ASSERT_NE(start, std::string::npos);
  const std::string cookies =
      request.substr(start + 10, request.find("\r\n", start + 2) - start - 10);
  EXPECT_LE(cookies.size(), 8000u);
  EXPECT_LE(std::count(cookies.begin(), cookies.end(), '='), 50);
  EXPECT_EQ(cookies.find("c0="), std::string::npos) << "the oldest went first";
}

TEST_F(DownloadTest, AnEmptyBodyRaisesNoWorkEvents) {
  FixtureServer server({{Send(Ok(""))}, {Send(Ok(""))}});
  Form1->Gauge2->SetMaxValue(77);
  Form1->Gauge2->SetProgress(40);

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/empty"), "empty.dat"));
  EXPECT_TRUE(fs::exists(root() / "empty.dat"));
  EXPECT_EQ(fs::file_size(root() / "empty.dat"), 0u);
  EXPECT_EQ(Form1->Gauge2->MaxValue(), 77);
  EXPECT_EQ(Form1->Gauge2->Progress(), 40);
  EXPECT_EQ(Form1->LabelTotal->Caption(), "LabelTotal");

  // An empty archive cannot be opened: it is deleted, and the entry counts as failed.
  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/empty"), "empty.rar"));
  EXPECT_FALSE(fs::exists(root() / "empty.rar"));
}

TEST_F(DownloadTest, TheSpeedCountsFromTheRequest) {
  // The clock stands still: only a start taken just before the request makes the body arrive
  // in the request's own tick, counted over one tick (16 ms); a start left from an earlier
  // request a second before would show 1000 bytes a second.
  const test_support::TestSeam ticks(SetTickSourceForTesting, &FakeTicks);
  FakeNow = 4000;
  Form1->TransferStarted();
  FakeNow = 5000;
  FixtureServer server({{Send(Ok(std::string(1000, 'b')))}});
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/b.dat"), "b.dat"));
  EXPECT_EQ(Form1->LabelTotal->Caption(), SpeedText(62500));
}

TEST_F(DownloadTest, ClosingTheWindowStopsTheTransferAtThePump) {
  struct Case {
    const char* name;
    int pump;  // each work event pumps twice
    bool wholeBodyAtOnce;
  };
  const Case cases[] = {
      {"first pump of a stalled transfer", 1, false},
      {"second pump of a stalled transfer", 2, false},
      {"last pump of a complete archive", 2, true},
  };
  const std::string body(100000, 'x');
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({c.wholeBodyAtOnce ? Script{Send(head + body)}
                                            : Script{Send(head + body.substr(0, 30000)),
                                                     Pause(3000), Send(body.substr(30000))}});
    driver().OnPump = [&](int pump) {
      if (pump == c.pump) driver().PostCloseRequest(*Form1);
    };
    app().Run();  // shows the window, so a close request can reach it
    const auto start = std::chrono::steady_clock::now();

    EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/big.rar"), "big.rar"));

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(app().Terminated());
    EXPECT_EQ(Extractor, nullptr);
    EXPECT_TRUE(Names(root()).empty());
    // The run log tells a close apart from a failure.
    EXPECT_EQ(Form1->LastEntryReport().result, app::EntryReport::Outcome::Stopped);
    EXPECT_EQ(Form1->LastEntryReport().reason, app::FailureReason::Closed);
    TearDown();
    SetUp();
  }
}

// While the server keeps the body waiting, or sends it slowly, the client still pumps the
// window; a close seen there ends the transfer at once, as a close seen in a work event does.
// On a slow link the receive block (far larger than what arrives at a time) is not waited for.
TEST_F(DownloadTest, AClosingWhileTheServerStallsOrTricklesStopsTheTransferAtOnce) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n";
  struct Case {
    const char* name;
    Script script;
  };
  const Case cases[] = {
      {"stalled", {Send(head + std::string(1000, 'x')), Pause(30000)}},
      {"2 KiB every 20 ms", Trickle(head, std::string(2048, 'x'), 20, 1500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureServer server({c.script});
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::time_point> closedAt;
    driver().OnPump = [&](int) {
      // Well into the transfer, past the pumps of the first block's work event.
      if (!closedAt && Clock::now() - start > std::chrono::milliseconds(400)) {
        closedAt = Clock::now();
        driver().PostCloseRequest(*Form1);
      }
    };
    app().Run();

    EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/big.dat"), "big.dat"));

    ASSERT_TRUE(closedAt.has_value());
    // The close work runs in that pump: its 100 ms pause, the version file written out and the
    // game started; the rest is margin for a loaded machine running the sanitizers.
    EXPECT_LT(Clock::now() - *closedAt, std::chrono::milliseconds(400));
    EXPECT_TRUE(app().Terminated());
    EXPECT_EQ(Extractor, nullptr);
    EXPECT_FALSE(fs::exists(root() / "big.dat"));
    EXPECT_FALSE(fs::exists(root() / "big.dat.part"));
    TearDown();
    SetUp();
  }
}

// A file replaced by a list line or by an archive entry keeps its permission bits, and a link
// keeps being a link to the file that now holds the new content.
TEST_F(DownloadTest, AReplacedFileKeepsItsModeAndALinkStaysALink) {
  FixtureServer server({{Send(Ok("new game\n"))},
                        {Send(Ok("new data\n"))},
                        {Send(Ok(MakeArchiveOf({{"run.sh", "new script\n"}}, "")))}});
  WriteFileBytes(root() / "Tarvelin.exe", "old game\n");
  fs::permissions(root() / "Tarvelin.exe", fs::perms(0750));
  fs::create_directories(root() / "store");
  WriteFileBytes(root() / "store" / "data.dat", "old data\n");
  fs::permissions(root() / "store" / "data.dat", fs::perms(0600));
  fs::create_symlink("store/data.dat", root() / "data.dat");
  fs::create_directories(unpacked_);
  WriteFileBytes(unpacked_ / "run.sh", "old script\n");
  fs::permissions(unpacked_ / "run.sh", fs::perms(0755));

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/game"), "Tarvelin.exe"));
  EXPECT_EQ(ReadFileBytes(root() / "Tarvelin.exe"), "new game\n");
  EXPECT_EQ(fs::status(root() / "Tarvelin.exe").permissions(), fs::perms(0750));

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/data"), "data.dat"));
  EXPECT_TRUE(fs::is_symlink(root() / "data.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "store" / "data.dat"), "new data\n");
  EXPECT_EQ(fs::status(root() / "store" / "data.dat").permissions(), fs::perms(0600));
  EXPECT_EQ(Names(root() / "store"), std::set<std::string>{"data.dat"});

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/run.rar"), "run.rar"));
  EXPECT_EQ(ReadFileBytes(unpacked_ / "run.sh"), "new script\n");
  EXPECT_EQ(fs::status(unpacked_ / "run.sh").permissions(), fs::perms(0755));
}

// The file the body is received in never takes a name of the player's: files and folders
// beside the target, whatever their names, stay as they were.
TEST_F(DownloadTest, ThePlayersFilesBesideTheTargetStayUntouched) {
  FixtureServer server({{Send(Ok("c\n"))}, {Send(Ok("a\n"))}});
  WriteFileBytes(root() / "c.dat.part", "the player's own\n");
  fs::create_directories(root() / "a.txt.part");

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/c.dat"), "c.dat"));
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/a.txt"), "a.txt"));
  EXPECT_EQ(ReadFileBytes(root() / "c.dat"), "c\n");
  EXPECT_EQ(ReadFileBytes(root() / "a.txt"), "a\n");
  EXPECT_EQ(ReadFileBytes(root() / "c.dat.part"), "the player's own\n");
  EXPECT_TRUE(fs::is_directory(root() / "a.txt.part"));
  EXPECT_EQ(Names(root()), (std::set<std::string>{"a.txt", "a.txt.part", "c.dat", "c.dat.part"}));
}

// A full disk while receiving: the earlier file stays, the entry fails, and nothing is left.
TEST_F(DownloadTest, AFullDiskFailsTheEntryAndKeepsTheEarlierFile) {
  test_support::SmallDisk disk(root() / "small", "256k");
  if (!disk.Mounted()) {
    GTEST_SKIP() << test_support::kNoSmallDisk;
  }
  WriteFileBytes(root() / "small" / "data.dat", "the earlier file\n");
  const std::string body = Noise(1024 * 1024, 2);
  FixtureServer server({{Send(Ok(body))}, {Send(Ok(body))}});
  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/data.dat"), "small/data.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "small" / "data.dat"), "the earlier file\n");
  EXPECT_EQ(Names(root() / "small"), std::set<std::string>{"data.dat"});

  // With a digest, the part that filled the disk goes too: kept, it would leave no room for
  // the version file, the log or anything at the next start.
  EXPECT_FALSE(
      Form1->DownloadAndUnpack(server.Url("/update/data.dat"), "small/data.dat", DigestOf(body)));
  EXPECT_EQ(ReadFileBytes(root() / "small" / "data.dat"), "the earlier file\n");
  EXPECT_EQ(Names(root() / "small"), std::set<std::string>{"data.dat"});
  EXPECT_EQ(server.Requests().size(), 2u) << "a full disk is not a transfer to go on with";
  WriteFileBytes(root() / "small" / "room.dat", std::string(128 * 1024, 'r'));
}

// The longest local names the list allows, and an archive entry with a long path: the names
// the updater makes beside them (receive file, staging folder) fit the file system's limits.
TEST_F(DownloadTest, TheLongestNamesAreFetchedAndUnpacked) {
  const std::string ascii(250, 'n');
  // 84 Chinese letters and a dot and "x": 170 bytes in GBK, 255 in UTF-8, below a folder.
  std::string chinese = "\xCA\xFD\xBE\xDD\\";  // 数据 and a backslash
  for (int i = 0; i < 84; ++i) chinese += "\xD3\xCE";
  chinese += ".x";
  fs::create_directories(root() / util::GbkToUtf8("\xCA\xFD\xBE\xDD"));
  std::string longEntry;
  while (longEntry.size() < 200) longEntry += "folder-" + std::to_string(longEntry.size()) + "/";
  longEntry += std::string(240 - unpacked_.filename().string().size() - 1 - longEntry.size(), 'e');
  const std::string archive = MakeArchiveOf({{longEntry, "deep\n"}}, "");
  ASSERT_EQ(unpacked_.filename().string().size() + 1 + longEntry.size(), 240u);
  FixtureServer server({{Send(Ok("ascii"))}, {Send(Ok("chinese"))}, {Send(Ok(archive))}});

  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/a"), ascii, DigestOf("ascii")));
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/c"), chinese));
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/r"), "deep.rar"));

  EXPECT_EQ(ReadFileBytes(root() / ascii), "ascii");
  EXPECT_EQ(ReadFileBytes(root() / os::NativePath(chinese)), "chinese");
  EXPECT_EQ(ReadFileBytes(unpacked_ / longEntry), "deep\n");
  EXPECT_EQ(Names(root()), (std::set<std::string>{ascii, util::GbkToUtf8("\xCA\xFD\xBE\xDD")}));
}

// The updater killed while it receives a file, and while it unpacks an archive: the next run
// cleans up after it, loses nothing, and brings both up to date.
TEST_F(DownloadTest, AKilledRunIsFollowedByACleanOne) {
  const std::string archive = MakeArchive();
  const std::string body = Noise(100000, 3);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  FixtureServer server({{Send(head + body.substr(0, 40000)), Pause(1500)},
                        {Send(Ok(archive))},
                        {Send(Ok(body))},
                        {Send(Ok(archive))}});
  WriteList("1,data.dat,data.dat\r\n2,maps.rar,maps.rar\r\n");
  WriteFileBytes(root() / "data.dat", "the earlier file\n");
  fs::create_directories(unpacked_ / "maps");
  WriteFileBytes(unpacked_ / "maps" / "town.map", "town map v2\n");
  const std::set<std::string> updaterFolderBefore = Names(updaterFolder_);

  const auto runKilled = [&](const std::string& url, const std::string& localName,
                             const std::function<bool()>& killNow) {
    server.WaitUntilIdle();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Extractor->OnArchiveStatus = [](TUnRarArchive&, const std::string&, TUnRarStatus status) {
        if (status == usClosed) raise(SIGKILL);  // every entry unpacked, none yet in place
      };
      Form1->DownloadAndUnpack(url, localName);
      _exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && !killNow() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ended = waitpid(child, &status, WNOHANG);
    }
    if (ended == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status));
  };
  // Mid-transfer: killed once the receive file beside data.dat holds part of the body (the
  // server pauses there). Only a name of ours beside it counts: the folder holds the test's own
  // archive too, and a kill before the request would leave the server's answers to later ones.
  runKilled(server.Url("/update/data.dat"), "data.dat", [&] {
    for (const auto& entry : fs::directory_iterator(root())) {
      if (entry.path().filename().string().starts_with("data.dat.") && entry.is_regular_file() &&
          entry.file_size() > 0) {
        return true;
      }
    }
    return false;
  });
  // Mid-unpack: it kills itself between unpacking and putting in place.
  runKilled(server.Url("/update/maps.rar"), "maps.rar", [] { return false; });
  EXPECT_EQ(ReadFileBytes(root() / "data.dat"), "the earlier file\n");
  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v2\n");

  // The clean run: the whole program's run over the same list, against the test's server.
  TForm1& form = StartWindow();
  {
    // The engine's fetch, from the test's server.
    const TForm1::EntryFetch engine = form.FetchEachEntry;
    const util::AutoReset fetch(form.FetchEachEntry,
                                [&](const std::string&, const os::NameLookup& local,
                                    const std::optional<util::Sha256Digest>& sha256) {
                                  return engine(server.Url("/update/" + local.path), local, sha256);
                                });
    app().Run();
  }
  EXPECT_TRUE(app().Terminated());
  ASSERT_EQ(form.ListBox_ServerList->Count(), 2);
  EXPECT_EQ(form.ListBox_ServerList->Line(0), "data.dat(1)" + std::string(texts::kDoneMark));
  EXPECT_EQ(form.ListBox_ServerList->Line(1), "maps.rar(2)" + std::string(texts::kDoneMark));
  EXPECT_EQ(ReadFileBytes(root() / "data.dat"), body);
  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v3\n");
  EXPECT_EQ(Names(root()), (std::set<std::string>{"Didazuz", "data.dat"}));
  EXPECT_EQ(Names(updaterFolder_), updaterFolderBefore);
}

}  // namespace

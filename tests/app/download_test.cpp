// Fetching one entry: DownloadAndUnpack against a scripted server on a loopback port, with the
// real unrar library, and the work-event handlers that drive the gauge and the speed label.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/texts.h"
#include "app/transfer_speed.h"
#include "fixture_server.h"
#include "game_folder.h"
#include "os/files.h"
#include "os/process.h"
#include "os/sha256.h"
#include "os/sibling_names.h"
#include "rar_maker.h"
#include "short_timeouts.h"
#include "small_disk.h"
#include "test_seam.h"
#include "unrar/archive_chain.h"
#include "unrar/unrar_archive.h"
#include "util/gbk.h"
#include "util/sha256_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::Close;
using test_support::FixtureServer;
using test_support::GameFolderTest;
using test_support::Pause;
using test_support::ReadFileBytes;
using test_support::Script;
using test_support::Send;
using test_support::WriteFileBytes;

std::uint32_t FakeNow = 0;
std::uint32_t FakeTicks() { return FakeNow; }

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The names in a folder, without its subfolders' contents.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

util::Sha256Digest DigestOf(const std::string& bytes) {
  os::Sha256Hasher hasher;
  hasher.Update(bytes.data(), bytes.size());
  return hasher.Finish();
}

// The names beside `localName` in the game folder that are not the file itself.
std::vector<std::string> Beside(const fs::path& folder, const std::string& localName) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name != localName && name.rfind(localName, 0) == 0) names.push_back(name);
  }
  return names;
}

class DownloadTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    os::UseUtf8CharacterConversion();
    StartWindow();
    // Archives unpack into the folder of the running program: this test's own.
    updaterFolder_ = util::GbkToUtf8(os::ExtractFilePath(os::ExecutablePath()));
    unpacked_ = fs::path(updaterFolder_) / ("unpacked-" + std::to_string(getpid()));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(unpacked_, ignored);
    GameFolderTest::TearDown();
  }

  // A RAR archive, made with `rar`, holding a file in a folder and a Chinese file name.
  std::string MakeArchive() {
    const fs::path source = root() / "archive-source";
    const std::string top = unpacked_.filename().string();
    fs::create_directories(source / top / "maps");
    WriteFileBytes(source / top / "maps" / "town.map", "town map v3\n");
    WriteFileBytes(source / top / "说明.txt", "notes\n");
    EXPECT_TRUE(test_support::RunRar(source, "a -r ../made.rar " + top));
    const std::string bytes = ReadFileBytes(root() / "made.rar");
    fs::remove_all(source);
    fs::remove(root() / "made.rar");
    return bytes;
  }

  bool Unpacked() const { return fs::exists(unpacked_ / "maps" / "town.map"); }

  // An archive made with `rar` from `files` (names below the unpacked folder), with the given
  // switches; volumes other than the first are left in the game folder under their own names.
  std::string MakeArchiveOf(const std::vector<std::pair<std::string, std::string>>& files,
                            const std::string& switches, const std::string& name = "made.rar") {
    const fs::path source = root() / "archive-source";
    const std::string top = unpacked_.filename().string();
    std::string names;
    for (const auto& [file, content] : files) {
      fs::create_directories((source / top / file).parent_path());
      WriteFileBytes(source / top / file, content);
      names += " '" + top + "/" + file + "'";
    }
    EXPECT_TRUE(test_support::RunRar(source, "a " + switches + " ../" + name + names)) << switches;
    const std::string bytes = ReadFileBytes(root() / name);
    fs::remove_all(source);
    fs::remove(root() / name);
    return bytes;
  }

  std::string updaterFolder_;
  fs::path unpacked_;
};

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

TEST_F(DownloadTest, ASuccessfulTransferReplacesTheEarlierFile) {
  FixtureServer server({{Send(Ok("the new content\n"))}});
  WriteFileBytes(root() / "data.dat", "the earlier, longer content\n");
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/data.dat"), "data.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "data.dat"), "the new content\n");
  EXPECT_EQ(Names(root()), std::set<std::string>{"data.dat"});
  EXPECT_EQ(Form1->Label1->Caption(), texts::kDownloading);
}

TEST_F(DownloadTest, AListedSha256IsCheckedAsTheBodyArrives) {
  const std::string archive = MakeArchive();
  // Large enough to arrive in several blocks, the second after a pause.
  std::string body(200000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  std::string upper = util::Sha256Hex(DigestOf(body));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  util::Sha256Digest wrong = DigestOf(body);
  wrong[31] ^= 1;

  struct Case {
    const char* name;
    const char* localName;
    std::string body;
    std::optional<util::Sha256Digest> sha256;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"matching", "data.dat", body, DigestOf(body), true},
      {"matching, written in upper case", "data.dat", body,
       util::ParseSha256Field("sha256:" + upper), true},
      {"one bit off", "data.dat", body, wrong, false},
      {"the digest of the file's start only", "data.dat", body, DigestOf(body.substr(0, 1000)),
       false},
      {"an archive that matches", "maps.rar", archive, DigestOf(archive), true},
      {"an archive that does not", "maps.rar", archive, DigestOf(archive + "x"), false},
  };
  std::vector<Script> scripts;
  for (const Case& c : cases) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n";
    scripts.push_back({Send(head + c.body.substr(0, c.body.size() / 2)), Pause(20),
                       Send(c.body.substr(c.body.size() / 2))});
  }
  FixtureServer server(scripts);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.sha256.has_value());
    WriteFileBytes(root() / c.localName, "the earlier file\n");

    EXPECT_EQ(Form1->DownloadAndUnpack(server.Url("/update/f"), c.localName, c.sha256), c.ok);

    const bool archive = std::string(c.localName) == "maps.rar";
    for (const std::string& name : Names(root())) {
      EXPECT_TRUE(name == c.localName || name.rfind(c.localName, 0) != 0)
          << name << " is left beside it";
    }
    EXPECT_EQ(Unpacked(), archive && c.ok);
    if (!c.ok) {
      EXPECT_EQ(ReadFileBytes(root() / c.localName), "the earlier file\n");
      EXPECT_EQ(Form1->Label1->Caption(), texts::kDownloading);
    } else if (archive) {
      EXPECT_FALSE(fs::exists(root() / c.localName));
    } else {
      EXPECT_EQ(ReadFileBytes(root() / c.localName), c.body);
    }
    fs::remove_all(unpacked_);
  }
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

TEST_F(DownloadTest, AnExtractorThatRaisesStillLosesTheArchive) {
  FixtureServer server({{Send(Ok(MakeArchive()))}});
  Extractor->OnArchiveStatus = [](TUnRarArchive&, const std::string&, TUnRarStatus) {
    throw std::runtime_error("a hook failed");
  };
  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/maps.rar"), "maps.rar"));
  EXPECT_FALSE(fs::exists(root() / "maps.rar"));
  EXPECT_FALSE(Unpacked());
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

  // With a digest, what the part took stays for the next attempt: a prefix of the body.
  EXPECT_FALSE(
      Form1->DownloadAndUnpack(server.Url("/update/data.dat"), "small/data.dat", DigestOf(body)));
  EXPECT_EQ(ReadFileBytes(root() / "small" / "data.dat"), "the earlier file\n");
  const std::vector<std::string> parts = Beside(root() / "small", "data.dat");
  ASSERT_EQ(parts.size(), 1u);
  const std::string held = ReadFileBytes(root() / "small" / parts[0]);
  EXPECT_GT(held.size(), 0u);
  EXPECT_EQ(held, body.substr(0, held.size()));
  EXPECT_EQ(server.Requests().size(), 2u) << "a full disk is not a transfer to go on with";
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
  // Mid-transfer: killed once the receive file holds part of the body.
  runKilled(server.Url("/update/data.dat"), "data.dat", [&] {
    for (const auto& entry : fs::directory_iterator(root())) {
      if (entry.path().filename() != "data.dat" && entry.is_regular_file() &&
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
    const test_support::TestSeam fetch(
        SetFetchForTesting, [&](const std::string&, const std::string& localName) {
          return form.DownloadAndUnpack(server.Url("/update/" + localName), localName);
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

class WorkEventTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    StartWindow();
    SetTickSourceForTesting(&FakeTicks);
  }
  void TearDown() override {
    SetTickSourceForTesting(nullptr);
    GameFolderTest::TearDown();
  }
};

TEST_F(WorkEventTest, TheWorkEventsDriveTheGauge) {
  struct Case {
    const char* name;
    std::int32_t max, progress;
    net::TWorkMode mode;
    std::int32_t count;
    std::int32_t progressAfter;
  };
  const Case cases[] = {
      {"a block", 100000, 0, net::TWorkMode::wmRead, 32768, 32768},
      {"a larger count left by the previous file", 100000, 90000, net::TWorkMode::wmRead, 1000,
       1000},
      {"more than the maximum", 1000, 0, net::TWorkMode::wmRead, 5000, 1000},
      {"a read until close: maximum 0", 0, 0, net::TWorkMode::wmRead, 8000, 0},
      {"write work changes nothing", 100000, 7, net::TWorkMode::wmWrite, 5000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1& form = *Form1;
    form.Gauge2->SetMaxValue(c.max);
    form.Gauge2->SetProgress(c.progress);
    form.IdHTTP1Work(*form.IdHTTP1, c.mode, c.count);
    EXPECT_EQ(form.Gauge2->Progress(), c.progressAfter);
  }
}

TEST_F(WorkEventTest, BeginSetsTheMaximumAndKeepsTheProgress) {
  TForm1& form = *Form1;
  form.Gauge2->SetMaxValue(5000);
  form.Gauge2->SetProgress(4000);
  form.IdHTTP1WorkBegin(*form.IdHTTP1, net::TWorkMode::wmRead, 3000);
  EXPECT_EQ(form.Gauge2->MaxValue(), 3000);
  EXPECT_EQ(form.Gauge2->Progress(), 3000) << "lowered with the maximum, not reset";
  form.IdHTTP1WorkBegin(*form.IdHTTP1, net::TWorkMode::wmWrite, 9000);
  EXPECT_EQ(form.Gauge2->MaxValue(), 9000);
  EXPECT_EQ(form.Gauge2->Progress(), 3000);
}

}  // namespace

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

std::string Partial(const std::string& body, std::size_t from) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size() - from) +
         "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
         std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n\r\n" +
         body.substr(from);
}

TEST_F(DownloadTest, AFileThatAlreadyHasTheDigestCostsNoRequest) {
  const std::string content = Noise(3 * 1024 * 1024 + 5, 7);
  FixtureServer server({{Send(Ok(content))}});
  WriteFileBytes(root() / "data.pak", content);
  std::vector<int> gauge;
  driver().OnPump = [&](int) { gauge.push_back(Form1->Gauge2->Progress()); };

  EXPECT_TRUE(
      Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", DigestOf(content)));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Form1->Label1->Caption(), texts::kChecking);
  EXPECT_EQ(Form1->Gauge2->MaxValue(), static_cast<int>(content.size()));
  ASSERT_GE(gauge.size(), 3u) << "the window is pumped while the file is read";
  EXPECT_LT(gauge.front(), gauge.back()) << "and the current gauge moves";

  // Another content is fetched as before, and an archive is never taken as current.
  WriteFileBytes(root() / "data.pak", "an older content");
  EXPECT_TRUE(
      Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", DigestOf(content)));
  EXPECT_EQ(ReadFileBytes(root() / "data.pak"), content);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(DownloadTest, AClosingWhileAFileIsCheckedStopsAtOnce) {
  const std::string content = Noise(4 * 1024 * 1024, 8);
  WriteFileBytes(root() / "data.pak", content);
  FixtureServer server({{Send(Ok(content))}});
  driver().OnPump = [&](int pump) {
    if (pump == 1) driver().PostCloseRequest(*Form1);
  };
  app().Run();
  EXPECT_FALSE(
      Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", DigestOf(content)));
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(Extractor, nullptr);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ReadFileBytes(root() / "data.pak"), content);
}

// A part of the content kept from an earlier attempt: the request asks for the rest, and
// whatever the server answers ends in the whole, checked content or a failed line with the
// earlier file as it was, never a mixed file.
TEST_F(DownloadTest, AKeptPartIsContinuedWhereTheServerAllows) {
  const std::string body = Noise(200000, 9);
  const std::string other = Noise(200000, 10);
  const std::size_t half = 80000;
  struct Case {
    const char* name;
    std::string kept;  // what the part holds before the attempt
    std::vector<Script> scripts;
    bool ok;
    std::vector<const char*> ranges;  // the Range header of each request, "" for none
  };
  const std::string range = "bytes=" + std::to_string(half) + "-";
  const std::vector<Case> cases = {
      {"continued", body.substr(0, half), {{Send(Partial(body, half))}}, true, {range.c_str()}},
      {"the server ignores the range",
       body.substr(0, half),
       {{Send(Ok(body))}},
       true,
       {range.c_str()}},
      {"a part of other content: once more from zero",
       other.substr(0, half),
       {{Send(Partial(body, half))}, {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"another start",
       body.substr(0, half),
       {{Send(Partial(body, 1000))}},
       false,
       {range.c_str()}},
      {"not satisfiable: once more from zero",
       body.substr(0, half),
       {{Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n")},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"the part is already whole: no request", body, {}, true, {}},
      {"other content from zero fails",
       other.substr(0, half),
       {{Send(Partial(other, half))}, {Send(Ok(other))}},
       false,
       {range.c_str(), ""}},
  };
  const util::Sha256Digest digest = DigestOf(body);
  const fs::path part = os::PartName(root() / "data.pak", util::Sha256Hex(digest).substr(0, 16));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(root() / "data.pak", "the earlier file\n");
    WriteFileBytes(part, c.kept);
    FixtureServer server(c.scripts);

    EXPECT_EQ(Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest), c.ok);

    EXPECT_EQ(ReadFileBytes(root() / "data.pak"), c.ok ? body : "the earlier file\n");
    ASSERT_EQ(server.Requests().size(), c.ranges.size());
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      const std::string request = server.Requests()[i];
      const std::size_t at = request.find("\r\nRange: ");
      EXPECT_EQ(at == std::string::npos
                    ? ""
                    : request.substr(at + 9, request.find('\r', at + 2) - at - 9),
                c.ranges[i])
          << "request " << i;
    }
    if (c.ok) {
      EXPECT_TRUE(Beside(root(), "data.pak").empty());
    }
    fs::remove(part);
  }
}

// A transfer that breaks is continued once in the same run; when that breaks too, the part
// stays for the next run, which asks for the rest only.
TEST_F(DownloadTest, ABrokenTransferIsContinuedInTheRunAndTheNext) {
  const std::string body = Noise(300000, 11);
  const std::string head = "HTTP/1.1 200 OK\r\nETag: \"v7\"\r\nContent-Length: 300000\r\n\r\n";
  FixtureServer server(
      {{Send(head + body.substr(0, 100000)), Close()},
       {Send(Partial(body, 100000).substr(0, 200000)), Close()},
       {Send(Partial(body, 100000 + 200000 - (Partial(body, 100000).find("\r\n\r\n") + 4)))}});
  const util::Sha256Digest digest = DigestOf(body);
  WriteFileBytes(root() / "data.pak", "the earlier file\n");

  EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest));
  EXPECT_EQ(ReadFileBytes(root() / "data.pak"), "the earlier file\n");
  ASSERT_EQ(Beside(root(), "data.pak").size(), 1u) << "the part stays";
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest));
  EXPECT_EQ(ReadFileBytes(root() / "data.pak"), body);
  EXPECT_TRUE(Beside(root(), "data.pak").empty());

  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[0].find("Range:"), std::string::npos);
  EXPECT_NE(server.Requests()[1].find("\r\nRange: bytes=100000-\r\nIf-Range: \"v7\"\r\n"),
            std::string::npos);
  const std::size_t held = 100000 + 200000 - (Partial(body, 100000).find("\r\n\r\n") + 4);
  EXPECT_NE(server.Requests()[2].find("\r\nRange: bytes=" + std::to_string(held) + "-\r\n"),
            std::string::npos);
}

// The record of verified files spares the next start reading an unchanged file; deleting it,
// or changing the file, costs one reading and never a wrong answer.
TEST_F(DownloadTest, TheNextStartTrustsTheRecordOfAnUnchangedFile) {
  const std::string content = Noise(2 * 1024 * 1024, 12);
  const util::Sha256Digest digest = DigestOf(content);
  WriteList("1,data.pak,data.pak," + util::Sha256Field(digest) + "\r\n");
  WriteFileBytes(root() / "data.pak", content);
  // Older than the record by more than the clock's step, as a file of an earlier day is.
  fs::last_write_time(root() / "data.pak",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  FixtureServer server({{Send(Ok(content))}});
  const auto start = [&] {
    Form1->Close();  // the close work saves the record
    StartWindow();
    Form1->TimerUpFile->SetEnabled(false);  // the test makes the calls itself
    Form1->Label1->SetCaption("Label1");
  };
  const auto check = [&] {
    return Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest);
  };
  start();
  EXPECT_TRUE(check());
  EXPECT_EQ(Form1->Label1->Caption(), texts::kChecking) << "no record yet: the file is read";
  start();
  EXPECT_TRUE(check());
  EXPECT_EQ(Form1->Label1->Caption(), "Label1") << "the record answers";

  fs::remove(root() / "Didazuz" / "verified.dat");
  start();
  EXPECT_TRUE(check());
  EXPECT_EQ(Form1->Label1->Caption(), texts::kChecking);

  // The same size and a later time: read again, found changed, fetched.
  std::string changed = content;
  changed[1000] ^= 1;
  WriteFileBytes(root() / "data.pak", changed);
  start();
  EXPECT_TRUE(check());
  EXPECT_EQ(ReadFileBytes(root() / "data.pak"), content);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// An archive line with a digest is applied once: while every file it put in place is as it
// left it, the next start makes no request; once one is gone or changed, it is applied again.
TEST_F(DownloadTest, AnArchiveIsAppliedOnceAndAgainWhenItsFilesChange) {
  const fs::path source = root() / "archive-source";
  const std::string top = unpacked_.filename().string();
  fs::create_directories(source / top / "maps");
  WriteFileBytes(source / top / "maps" / "town.map", "town map v5\n");
  WriteFileBytes(source / top / "notes.txt", "notes\n");
  // Files of an earlier day, as an operator's archive holds them.
  for (const fs::path& file : {source / top / "maps" / "town.map", source / top / "notes.txt"}) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(5));
  }
  const std::string command =
      "cd '" + source.string() + "' && rar a -idq -r ../maps.rar " + top + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string archive = ReadFileBytes(root() / "maps.rar");
  fs::remove_all(source);
  fs::remove(root() / "maps.rar");
  const util::Sha256Digest digest = DigestOf(archive);
  WriteList("1,maps.rar,maps.rar," + util::Sha256Field(digest) + "\r\n");
  FixtureServer server({{Send(Ok(archive))}, {Send(Ok(archive))}, {Send(Ok(archive))}});
  const auto restart = [&] {
    Form1->Close();
    StartWindow();
    Form1->TimerUpFile->SetEnabled(false);
  };
  const auto apply = [&](const std::optional<util::Sha256Digest>& sha256) {
    return Form1->DownloadAndUnpack(server.Url("/update/maps.rar"), "maps.rar", sha256);
  };
  restart();
  EXPECT_TRUE(apply(digest));
  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v5\n");
  restart();
  EXPECT_TRUE(apply(digest));
  EXPECT_EQ(server.Requests().size(), 1u) << "applied already: no request";

  fs::remove(unpacked_ / "maps" / "town.map");
  restart();
  EXPECT_TRUE(apply(digest));
  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v5\n");
  EXPECT_EQ(server.Requests().size(), 2u) << "a file it put in place is gone: applied again";

  // A line without a digest is fetched and unpacked every time.
  restart();
  EXPECT_TRUE(apply(std::nullopt));
  EXPECT_EQ(server.Requests().size(), 3u);
}

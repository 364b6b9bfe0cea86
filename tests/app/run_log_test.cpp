// The run log: a whole run of the window against a scripted server, with one entry for each way
// an entry ends, read back from Didazuz/update.log; the log's bound; and a log that cannot be
// written, which costs the run nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "app/update_entry.h"
#include "app/update_settings.h"
#include "fixture_server.h"
#include "game_folder.h"
#include "net/http_client.h"
#include "os/log_file.h"
#include "short_timeouts.h"
#include "ui/application.h"
#include "util/auto_reset.h"
#include "util/gbk.h"
#include "util/sha256_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::FixtureServer;
using test_support::GameFolderTest;
using test_support::IgnoreRequest;
using test_support::Pause;
using test_support::ReadFileBytes;
using test_support::Send;
using test_support::WriteFileBytes;

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Splits at each line feed. A final one adds no empty line, and a last line without one is kept:
// "a\nb\n" and "a\nb" both give a and b.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class RunLogTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    InstallGameStub();
  }
  std::string Log() { return ReadFileBytes(root() / "Didazuz" / "update.log"); }

 private:
  // The idle wait of 300 ms is what ends the stalled transfer, well before the server's pause of
  // 1500 ms is over. The wait for a connection is kept longer, so that a slow machine does not
  // fail the other cases.
  static net::Timeouts ShortWaits() {
    net::Timeouts waits;
    waits.connect = std::chrono::milliseconds(2000);
    waits.idle = std::chrono::milliseconds(300);
    return waits;
  }
  // Set when the fixture is constructed, so the waits are in force before a test creates its
  // window.
  const test_support::ShortTimeouts shortWaits_{ShortWaits()};
};

TEST_F(RunLogTest, EveryEntryEndsWithItsOutcomeAndReason) {
  const std::string good = "hello";
  const std::string zeros(64, '0');
  struct Case {
    const char* line;     // the list line; its path is the server's path
    const char* pattern;  // what its log line holds after "entry "
  };
  const std::vector<Case> cases = {
      {"1,good.txt,good.txt",
       "name=good\\.txt version=1 outcome=done status=200 bytes=5 seconds=[0-9.]+ resumed=no"},
      {"2,missing.txt,missing.txt",
       "name=missing\\.txt version=2 outcome=failed reason=status status=404 bytes=0 "
       "seconds=[0-9.]+ resumed=no detail=\"HTTP 404 Not Found\""},
      {"3,good.txt,公告.txt,sha256:"
       "0000000000000000000000000000000000000000000000000000000000000000",
       "name=公告\\.txt version=3 outcome=failed reason=digest status=200 bytes=5 .* "
       "expected=0{64} "
       "received=2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
      {"5,cut.txt,cut.txt",
       "outcome=failed reason=connection status=200 bytes=2 .*detail=\"connection closed after 2 "
       "of 10 body bytes\""},
      {"6,refused.txt,refused.txt",
       "outcome=failed reason=connection bytes=0 .*detail=\"cannot connect to 127\\.0\\.0\\.1: "},
      {"7,tls.txt,tls.txt", "outcome=failed reason=tls bytes=0 .*detail=\"TLS handshake with"},
      {"8,broken.rar,broken.rar",
       "name=broken\\.rar version=8 outcome=failed reason=archive status=200 bytes=14 .* "
       "unrar-code=[0-9]+ unrar-message=.+ detail="},
      {"9,moved.txt,moved.txt",
       "outcome=failed reason=redirect status=200 .*detail=\"redirect to http://elsewhere/ not "
       "followed\""},
      {"10,stall.txt,stall.txt",
       "outcome=failed reason=timeout status=200 bytes=2 .*detail=\"time-out waiting for data\""},
      {"11,no-folder.txt,missing/no-folder.txt",
       "name=missing/no-folder\\.txt version=11 outcome=failed reason=local-file bytes=0 "
       "seconds=[0-9.]+ resumed=no detail=\"Cannot create file"},
  };
  FixtureServer server({
      {Send(Ok(good))},
      {Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")},
      {Send(Ok(good))},
      {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab")},
      {IgnoreRequest(), Send(Ok(good))},  // a plain answer to a TLS greeting
      {Send(Ok("not a rar file"))},
      {Send("HTTP/1.1 200 OK\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n")},
      // Last of the requests: the server stays in its pause after the client gave up.
      {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), Pause(1500)},
  });
  std::string list;
  for (const Case& c : cases) list += c.line + std::string("\r\n");
  WriteList(util::Utf8ToGbk(list));

  TForm1& form = StartWindow();
  const std::string refusedBase = "http://127.0.0.1:" + std::to_string(test_support::UnusedPort());
  for (int i = 0; i < form.ListBox_ServerList->Count(); ++i) {
    const auto* entry = static_cast<const TUpdateEntry*>(form.ListBox_ServerList->Object(i));
    const std::string path =
        "/" + std::string(entry->Url().substr(std::string(UpdateBaseUrl).size()));
    std::string url = server.Url(path);
    if (path == "/refused.txt") url = refusedBase + path;
    if (path == "/tls.txt") url = "https://" + url.substr(std::string("http://").size());
    form.ListBox_ServerList->SetObject(
        i, TUpdateEntry::Make(entry->Version, url, entry->LocalName(), entry->Sha256));
  }
  app().Run();  // the run stops at the last entry, whose file cannot be created

  const std::vector<std::string> lines = LinesOf(Log());
  ASSERT_EQ(lines.size(), cases.size() + 1) << Log();
  const std::string time = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ";
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(time + "start program=" + UpdaterVersion +
                                            " base=\\S+ list-key=none list-sha256=[0-9a-f]{64} "
                                            "lines=10 entries=10")))
      << lines[0];
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(
        std::regex_search(lines[i + 1], std::regex("^" + time + "entry .*" + cases[i].pattern)))
        << cases[i].line << "\n  " << lines[i + 1];
  }

  // The player closes the stopped window: the close work ends the log of the run.
  driver().PostCloseRequest(form);
  driver().RunMessageLoop(app());
  const std::vector<std::string> closed = LinesOf(Log());
  ASSERT_EQ(closed.size(), cases.size() + 2);
  EXPECT_TRUE(std::regex_match(
      closed.back(), std::regex(time + "end version=1 version-file=written game=started")))
      << closed.back();
}

TEST_F(RunLogTest, TheLogIsBoundedAndALogThatCannotBeWrittenCostsTheRunNothing) {
  fs::create_directories(root() / "Didazuz");
  const std::string path = paths::kRunLogPath;
  WriteFileBytes(root() / "Didazuz" / "update.log", std::string(99, 'a') + "\n");
  os::AppendToBoundedLog(path, std::string(50, 'b'), 151);  // 151 bytes: still fits
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log").size(), 151u);
  os::AppendToBoundedLog(path, "c", 151);
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log"), "c\n");
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log.1").size(), 151u);
  os::AppendToBoundedLog(path, std::string(200, 'd'), 151);  // a line beyond the bound
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log.1"), "c\n");
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log").size(), 201u);
  // A folder at the older half's name is set aside, and the log still turns over.
  fs::remove(root() / "Didazuz" / "update.log.1");
  fs::create_directories(root() / "Didazuz" / "update.log.1" / "inside");
  os::AppendToBoundedLog(path, "f", 151);
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log"), "f\n");
  EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log.1").size(), 201u);
  EXPECT_TRUE(fs::is_directory(root() / "Didazuz" / "update.log.1.updater-moved~" / "inside"));

  // The same through one log held open, as a run writes it: every line is there at once, and
  // the file is set aside only before the run's first line, never within the run, so that the
  // run's lines stay together whatever their number.
  WriteFileBytes(root() / "Didazuz" / "update.log", std::string(99, 'a') + "\n");
  const std::string older = ReadFileBytes(root() / "Didazuz" / "update.log.1");
  {
    os::BoundedLog log(path, 151);
    log.Append(std::string(50, 'b'));
    EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log").size(), 151u);
    log.Append("c");
    log.Append(std::string(200, 'd'));
    EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log").size(), 151u + 2 + 201);
    EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log.1"), older);
  }
  {
    os::BoundedLog nextRun(path, 151);
    nextRun.Append("e");
    EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log"), "e\n");
    EXPECT_EQ(ReadFileBytes(root() / "Didazuz" / "update.log.1").size(), 151u + 2 + 201);
  }

  // A folder where the log should be: the run goes on as if there were no log.
  fs::remove(root() / "Didazuz" / "update.log");
  fs::create_directories(root() / "Didazuz" / "update.log");
  WriteList("4,a,a.dat\r\n");
  TForm1& form = StartWindow();
  {
    const util::AutoReset fetch(form.FetchEachEntry, [](auto&&...) { return true; });
    app().Run();
  }
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(form.ListBox_ServerList->Line(0), std::string("a.dat(4)") + texts::kDoneMark);
  EXPECT_EQ(VersionFile(), "4\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

// The log reads start, entries, end, also when the player closes the window in the middle of
// an entry: the close work's end waits for that entry's line.
TEST_F(RunLogTest, AClosingDuringAnEntryEndsTheLogAfterThatEntry) {
  fs::create_directories(root() / "Didazuz");
  WriteList("4,a,a.dat\r\n5,b,b.dat\r\n");
  TForm1& form = StartWindow();
  {
    const util::AutoReset fetch(form.FetchEachEntry, [&](auto&&...) {
      driver().PostCloseRequest(form);
      ui::Application->ProcessMessages();
      return false;
    });
    app().Run();
  }
  const std::vector<std::string> lines = LinesOf(Log());
  ASSERT_EQ(lines.size(), 3u) << Log();
  EXPECT_NE(lines[0].find(" start "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" entry name=a.dat "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" end version=0 "), std::string::npos) << lines[2];
  EXPECT_EQ(GameStarts(), 1);
}

// Builds of one version with other keys or mirrors are told apart by their start line.
TEST_F(RunLogTest, TheStartNamesTheBuildItsKeyAndItsMirrors) {
  fs::create_directories(root() / "Didazuz");
  {
    app::RunLog log(paths::kRunLogPath);
    log.RunStarted({"1.2.3",
                    "http://a.example/u/",
                    std::string(16, 'A') + std::string(48, 'b'),
                    {"http://m1.example/u/", "http://m2.example/u/"}},
                   "1,a,a\r\n", 1, "");
  }
  const std::optional<app::RunLog::ReadLine> start = app::RunLog::Read(LinesOf(Log()).at(0));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->Field("program"), "1.2.3");
  EXPECT_EQ(start->Field("base"), "http://a.example/u/");
  EXPECT_EQ(start->Field("list-key"), std::string(16, 'a'));
  EXPECT_EQ(start->Field("mirrors"), "http://m1.example/u/ http://m2.example/u/");
}

// A failure that follows from how the server sent the body names that first: a gzip-encoded
// list is refused for its signature, a soft 404 page for its digest, but support must read why.
TEST(RunLogLineTest, TheCauseInTheAnswerComesFirst) {
  struct Case {
    const char* what;
    const char* name;
    app::EntryReport::Outcome result;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* detail;  // what the detail becomes; it was "was"
  };
  using Outcome = app::EntryReport::Outcome;
  const Case cases[] = {
      {"a gzip list",
       "Didazuz/UpFileList.txt",
       Outcome::Failed,
       200,
       {{"content-encoding", "gzip"}},
       "the server sent it with Content-Encoding: gzip, which the updater does not decode; was"},
      {"a soft 404",
       "config.ini",
       Outcome::Failed,
       200,
       {{"Content-Type", "text/html; charset=utf-8"}},
       "the server sent an HTML page (Content-Type: text/html; charset=utf-8), not the file: an "
       "error page or a folder listing; was"},
      {"an HTML file is one",
       "news.HTML",
       Outcome::Failed,
       200,
       {{"Content-Type", "text/html"}},
       "was"},
      {"identity is no coding",
       "a.dat",
       Outcome::Failed,
       200,
       {{"Content-Encoding", "identity"}},
       "was"},
      {"a done entry", "config.ini", Outcome::Done, 200, {{"Content-Type", "text/html"}}, "was"},
      {"no answer: the headers are another entry's",
       "config.ini",
       Outcome::Failed,
       0,
       {{"Content-Type", "text/html"}},
       "was"},
  };
  for (const Case& c : cases) {
    app::EntryReport report;
    report.localName = c.name;
    report.result = c.result;
    report.status = c.status;
    report.detail = "was";
    app::NoteServedForm(report, c.headers);
    EXPECT_EQ(report.detail, c.detail) << c.what;
  }
}

TEST(RunLogLineTest, ValuesThatNeedItAreQuotedAndNothingBreaksTheLine) {
  const auto at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 21} + std::chrono::hours(8) +
                  std::chrono::minutes(4) + std::chrono::seconds(5);
  // A value is quoted when it is empty or holds a space, a quote or an equals sign; quotes and
  // backslashes inside get a backslash. CR and LF each become a question mark, which by itself
  // needs no quotes.
  EXPECT_EQ(
      app::RunLog::Line(at, "entry",
                        {{"name", "a b"},
                         {"plain", "x"},
                         {"empty", ""},
                         {"quote", "say \"hi\"\\"},
                         {"equals", "a=b"},
                         {"line", "one\r\ntwo"}}),
      "2026-12-21T08:04:05Z entry name=\"a b\" plain=x empty=\"\" quote=\"say \\\"hi\\\"\\\\\" "
      "equals=\"a=b\" line=one??two");
  // Fields not set here show their defaults: version 0, failed, no bytes, not resumed.
  app::EntryReport report;
  report.localName = "\xB9\xAB\xB8\xE6.rar";  // 公告.rar in GBK
  report.reason = app::FailureReason::Archive;
  report.unrarCode = 12;
  // Split in two because the "e" after \xE9 is a hex digit and would be read as part of the
  // escape.
  report.unrarMessage =
      "donn\xE9"
      "es corrompues";  // Windows-1252
  const auto fields = app::RunLog::EntryFields(report);
  // Skips the time, 20 characters, and the space after it.
  EXPECT_EQ(app::RunLog::Line(at, "entry", fields).substr(21),
            "entry name=公告.rar version=0 outcome=failed reason=archive bytes=0 seconds=0.00 "
            "resumed=no unrar-code=12 unrar-message=\"données corrompues\"");

  // What is written reads back as it was; a line cut short does not.
  const std::vector<std::pair<std::string, std::string>> odd = {
      {"name", "a \"b\" \\c=d"}, {"empty", ""}, {"plain", "x"}};
  const std::string line = app::RunLog::Line(at, "entry", odd);
  const std::optional<app::RunLog::ReadLine> read = app::RunLog::Read(line);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, "2026-12-21T08:04:05Z");
  EXPECT_EQ(read->event, "entry");
  EXPECT_EQ(read->fields, odd);
  // The backslash is written doubled, so the cut falls between the two and leaves an open quote
  // ending in a lone backslash.
  EXPECT_FALSE(app::RunLog::Read(line.substr(0, line.find("\\c"))));
  // A line without its time is not read either.
  EXPECT_FALSE(app::RunLog::Read("entry name=x"));
}

}  // namespace

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/check_report.h"
#include "kit/list_file.h"
#include "kit/list_line_check.h"
#include "kit/list_review.h"
#include "kit/log_command.h"
#include "kit/name_rules.h"
#include "kit/options.h"
#include "kit/progress_bar.h"
#include "kit/remove_command.h"
#include "temp_folder.h"

namespace {

constexpr char kBase[] = "http://updates.example.com/game/";

// The notes of line `number` of `text`, joined, with the line's verdict first.
std::string Review(const std::string& text, std::size_t number) {
  const std::vector<kit::ReviewedLine> lines = kit::ReviewList(text, kBase);
  if (number > lines.size()) return "no such line";
  const kit::ReviewedLine& line = lines[number - 1];
  std::string joined = kit::VerdictName(kit::Worst(line.notes));
  for (const kit::Note& note : line.notes) joined += " | " + note.text;
  return joined;
}

struct ReviewCase {
  const char* what;
  std::string text;
  std::size_t line;
  const char* expected;  // the verdict, then a part of a note
};

TEST(ListReviewTest, FindsWhatTheUpdaterWillDoUnexpectedly) {
  const std::string longPath(230, 'p');
  // 120 times 中: 240 bytes in GBK, 360 in UTF-8.
  std::string chineseName;
  for (int i = 0; i < 120; ++i) chineseName += "\xD6\xD0";
  const ReviewCase cases[] = {
      {"a sound line", "7,patch/map.rar,map.rar", 1, "OK"},
      {"a blank before the semicolon", " ;7,a,b", 1, "WARN | a blank comes before \";\""},
      {"a version that is no number", "7x,a,b", 1, "WARN | the version \"7x\" is not a number"},
      {"a hexadecimal version is a number", "0x10,a,b", 1, "OK"},
      {"an address cut at 250 bytes", "1," + longPath + ",b", 1,
       "FAIL | the address is 262 bytes: the updater cuts it"},
      {"a doubled slash", "1,/a,b", 1, "WARN | the path begins with \"/\""},
      {"a blank in the name", "7, a, b", 1, "the local name begins or ends with a blank"},
      {"an absolute name", "1,a,C:\\game\\b", 1, "WARN | the local name is absolute"},
      {"bytes that are not GBK", "1,a,b\xFF", 1, "FAIL | the line holds bytes that are not GBK"},
      {"not GBK in a comment changes nothing", ";\xFF", 1, "WARN | the line holds bytes"},
      {"a path naming a folder", "1,patch/,b", 1, "FAIL | the path ends in \"/\""},
      {"a GBK name is not taken for UTF-8", "1,a,\xB9\xAB\xB8\xE6.txt", 1, "OK"},
      {"a line too long to read", "1,a," + std::string(20480, 'b'), 1,
       "WARN | skipped by the updater: the line is 20484 bytes"},
      {"no path field", "1,,,", 1, "WARN | skipped by the updater: no path field"},
      {"a comment", "; x\r\n1,a,b", 1, "OK"},
      {"versions after a NUL are not read",
       "5,a,b\n\0"
       "3,a,c",
       2, "no such line"},
      {"the same name twice", "1,a,b\n2,a,b", 2, "WARN | the same local name as line 1"},
      {"the same name with two digests",
       "1,a,b,sha256:" + std::string(64, 'a') + "\n2,c,./B,sha256:" + std::string(64, 'c'), 2,
       "FAIL | line 1 names this local name with another digest: at every start"},
      {"two digests for one name after a line without one",
       "1,a,b\n2,a,b,sha256:" + std::string(64, 'a') + "\n3,c,B,sha256:" + std::string(64, 'c'), 3,
       "FAIL | line 2 names this local name with another digest"},
      {"the same name and digest twice",
       "1,a,b,sha256:" + std::string(64, 'a') + "\n2,c,b,sha256:" + std::string(64, 'A'), 2,
       "WARN | the same local name as line 1"},
      {"a name Windows cannot create", "1,a,data/nul.txt", 1,
       "FAIL | the local name's part \"nul.txt\" is a device name"},
      {"a part too long for Linux: 245 bytes in GBK, 365 in UTF-8",
       "1,a,data/" + chineseName + ".dat", 1, "FAIL | the local name's part \"\xE4\xB8\xAD"},
      {"a sha256 the updater cannot read", "1,a,b,sha256:12", 1, "WARN | the line names a sha256"},
  };
  for (const ReviewCase& c : cases) {
    EXPECT_NE(Review(c.text, c.line).find(c.expected), std::string::npos)
        << c.what << ": " << Review(c.text, c.line);
  }
}

// The list a list line brings gets every check the list itself gets, and more: it must bring the
// lists after it, and at the list's own version it must not differ from it.
TEST(ServedListTest, IsCheckedAsDeeplyAsTheListItself) {
  const std::string listLine = "1,list/UpFileList.txt,Didazuz/UpFileList.txt\r\n";
  const std::string local = listLine + "2,a.txt,a.txt\r\n";
  struct Case {
    const char* what;
    std::string served;
    const char* verdict;  // the worst
    std::string note;     // a part of one note
  };
  const Case cases[] = {
      {"a newer list", listLine + "2,a.txt,a.txt\r\n3,b.txt,b.txt\r\n", "OK", ""},
      {"this list", local, "OK", "the server's list is this list"},
      {"an older list", listLine + "1,a.txt,a.txt\r\n", "FAIL", "players refuse the server's list"},
      {"a byte-order mark", "\xEF\xBB\xBF" + listLine + "3,b.txt,b.txt\r\n", "FAIL",
       "the server's list, line 1: the list starts with a byte-order mark"},
      {"saved as UTF-8", listLine + "3,\xE5\x9C\xB0\xE5\x9B\xBE.txt,b.txt\r\n", "FAIL",
       "the server's list, line 2: the list is UTF-8"},
      {"a list line naming a folder", "1,list/,Didazuz/UpFileList.txt\r\n3,b.txt,b.txt\r\n", "FAIL",
       "the server's list, line 1: the path ends in \"/\""},
      {"no list line", "3,b.txt,b.txt\r\n", "FAIL", "the server's list has no list line"},
      {"a list line elsewhere", "1,list/next.txt,Didazuz/UpFileList.txt\r\n3,b.txt,b.txt\r\n",
       "WARN",
       "the server's list, line 1: its list line asks " + std::string(kBase) + "list/next.txt"},
      {"other lines at the same version", listLine + "2,a2.txt,a.txt\r\n", "FAIL",
       "the server's list has this list's highest version 2 but other lines (server only: "
       "2,a2.txt,a.txt; this list only: 2,a.txt,a.txt)"},
  };
  for (const Case& c : cases) {
    std::vector<kit::Note> notes;
    kit::NoteServedList(c.served, local, std::nullopt, kBase,
                        std::string(kBase) + "list/UpFileList.txt", notes);
    std::string joined;
    for (const kit::Note& note : notes) joined += " | " + note.text;
    EXPECT_STREQ(kit::VerdictName(kit::Worst(notes)), c.verdict) << c.what << ":" << joined;
    EXPECT_NE(joined.find(c.note), std::string::npos) << c.what << ":" << joined;
  }
}

// A list given by mistake as something that is no file is refused at once, never waited on.
TEST(ListFileTest, OnlyARegularFileIsRead) {
  test_support::TempFolder folder;
  folder.Write("list.txt", "1,a,b\r\n");
  EXPECT_EQ(kit::ReadListFile(folder.path() / "list.txt"), "1,a,b\r\n");
  std::vector<std::filesystem::path> notFiles = {folder.path()};
#ifndef _WIN32
  ASSERT_EQ(mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  notFiles.push_back(folder.path() / "fifo");  // a plain open would wait for a writer
  notFiles.push_back("/dev/null");
#endif
  for (const std::filesystem::path& path : notFiles) {
    try {
      kit::ReadListFile(path);
      ADD_FAILURE() << path << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("is not a file"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(kit::ReadListFile(folder.path() / "missing.txt"), std::runtime_error);
}

// remove drops lines by their local name and keeps every other byte as it stands: line ends of
// any kind, GBK names, bytes that are no text at all. A refusal writes nothing.
TEST(RemoveTest, DropsLinesByLocalNameAndRetiresThem) {
  test_support::TempFolder folder;
  const std::string gbkName = "\xBE\xC9.dat";  // 旧.dat
  const std::string list = "; list\n1,a,keep.dat\r2,b," + gbkName +
                           ",sha256:" + std::string(64, '0') + "\r\n;\xFF\xFE\n3,c," + gbkName +
                           "\n;retired:old.dat\r\n4,d,old.dat\r\n5,e,last.dat";
  const auto remove = [&](std::vector<std::string> names) {
    kit::RemoveOptions options;
    options.list = folder / "list.txt";
    options.names = std::move(names);
    return kit::RunRemove(options);
  };
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"every line of a name goes; one retired line each, a name retired before keeps its one",
       {"旧.dat", "old.dat"},
       0,
       "; list\n1,a,keep.dat\r;\xFF\xFE\n;retired:old.dat\r\n5,e,last.dat\r\n;retired:" + gbkName +
           "\r\n"},
      {"a name no line fetches", {"keep.dat", "gone.dat"}, 1, list},
      {"the list line", {"keep.dat", "Didazuz/UpFileList.txt"}, 1, list},
      {"a letter GBK cannot write", {"😀.dat"}, 1, list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("list.txt", list);
    EXPECT_EQ(remove(c.names), c.status);
    EXPECT_EQ(kit::ReadListFile(folder.path() / "list.txt"), c.expected);
  }
}

TEST(NameRulesTest, ArchiveNamesAndNamesThatLeaveTheGameFolder) {
  using kit::ArchiveNameSurprise;
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("map.rar"), ArchiveNameSurprise::None);
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("map.RAR"), ArchiveNameSurprise::NotUnpacked);
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("map.Rar"), ArchiveNameSurprise::NotUnpacked);
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("datarar"), ArchiveNameSurprise::UnpackedWithoutDot);
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("rar"), ArchiveNameSurprise::UnpackedWithoutDot);
  EXPECT_EQ(kit::ArchiveNameSurpriseOf("ar"), ArchiveNameSurprise::None);

  for (const char* leaving : {"../a", "a/../b", "a\\..\\b", "/etc/a", "\\a", "C:a"})
    EXPECT_TRUE(kit::LeavesGameFolder(leaving)) << leaving;
  for (const char* staying : {"a", "a/b", "..a", "a..", "data\\b.txt", "./a"})
    EXPECT_FALSE(kit::LeavesGameFolder(staying)) << staying;

  EXPECT_FALSE(kit::LinkLeavesFolder("data/maps/link", "../town.map"));
  EXPECT_FALSE(kit::LinkLeavesFolder("data/link", "./../x/../y"));
  EXPECT_TRUE(kit::LinkLeavesFolder("data/link", "../../x"));
  EXPECT_TRUE(kit::LinkLeavesFolder("link", "../x"));
  EXPECT_TRUE(kit::LinkLeavesFolder("data\\link", "..\\..\\x"));
  EXPECT_TRUE(kit::LinkLeavesFolder("data/link", "/etc"));
  EXPECT_TRUE(kit::LinkLeavesFolder("data/link", "C:\\Windows"));
}

// Names one list may carry to every player: Windows creates none of the faulty ones.
TEST(NameRulesTest, NamesWindowsCannotCreate) {
  const struct {
    const char* name;
    const char* fault;  // a part of the reason; "" for a name Windows creates
  } cases[] = {
      {"con", "\"con\" is a device name"},
      {"aux.dat", "is a device name"},
      {"data/NUL.txt", "\"NUL.txt\" is a device name"},
      {"COM1.log", "is a device name"},
      {"lpt9.tar.gz", "is a device name"},
      {"con .txt", "is a device name"},
      {"com\xC2\xB9.txt", "is a device name"},  // COM with a superscript one
      {"com0.txt", ""},
      {"com10", ""},
      {"console.txt", ""},
      {"bad:name.txt", "holds \":\""},
      {"q?.txt", "holds \"?\""},
      {"lt<.txt", "holds \"<\""},
      {"a\"b", "holds \"\"\""},
      {"a|b", "holds \"|\""},
      {"a*b", "holds \"*\""},
      {"tab\there", "a control character"},
      {"trail.", "ends in a dot"},
      {"trail ", "ends in a space"},
      {"data./a.txt", "\"data.\" ends in a dot"},
      {"C:\\game\\a.txt", ""},  // a drive is no part
      {"./data\\sub/a.txt", ""},
      {"\xE5\x85\xAC\xE5\x91\x8A.txt", ""},
      {"..a", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> fault = kit::WindowsNameFault(c.name);
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, std::nullopt) << c.name;
    } else {
      EXPECT_NE(fault.value_or("").find(c.fault), std::string::npos)
          << c.name << ": " << fault.value_or("none");
    }
  }
  EXPECT_EQ(kit::ComparedName(".\\Data//Sub\\A.pak"), "data/sub/a.pak");
  EXPECT_EQ(kit::ComparedName("\xE5\x85\xAC.TXT"), "\xE5\x85\xAC.txt");
}

TEST(NameRulesTest, GbkAndUtf8) {
  EXPECT_EQ(kit::Utf8ToGbkExactly("公告.txt"), std::string("\xB9\xAB\xB8\xE6.txt"));
  EXPECT_EQ(kit::Utf8ToGbkExactly("a?b"), std::string("a?b"));
  EXPECT_EQ(kit::Utf8ToGbkExactly("笑\xF0\x9F\x98\x80"), std::nullopt);  // an emoji
  EXPECT_EQ(kit::Utf8ToGbkExactly("\xFF"), std::nullopt);

  EXPECT_TRUE(kit::LooksLikeUtf8("公告"));
  EXPECT_FALSE(kit::LooksLikeUtf8("plain"));
  EXPECT_FALSE(kit::LooksLikeUtf8("\xB9\xAB\xB8\xE6"));  // 公告 in GBK
}

TEST(OptionsTest, RefusesWhatItCannotActOn) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"frobnicate"},
      {"check", "--base", "http://h/"},                  // no list
      {"check", "--list", "l", "--base", "http://h/x"},  // not a folder
      {"check", "--list", "l", "--base", "ftp://h/"},
      {"check", "--list", "l", "--base", "http://h/", "extra"},
      {"check", "--list", "l", "--list", "m", "--base", "http://h/"},
      {"add", "--list", "l", "--server", "s"},  // no file
      {"add", "--list", "l", "--server", "s", "--version", "7x", "f"},
      {"add", "--list", "l", "--server", "s", "--version", "4294967296", "f"},
      {"add", "--list", "l", "--server", "s", "--what", "f"},
      {"add", "--list"},
      {"publish", "--server", "s"},  // no destination
      {"prune", "--server", "s", "--keep", "0"},
      {"prune", "--server", "s", "--keep", "2x"},
  };
  for (const auto& arguments : refused) {
    std::string shown;
    for (const std::string& a : arguments) shown += a + " ";
    EXPECT_THROW(kit::ParseCommandLine(arguments), kit::UsageError) << shown;
  }
  const kit::Command add = kit::ParseCommandLine(
      {"add", "--list=l", "--server", "s", "--version", "-3", "--", "--f", "g"});
  EXPECT_EQ(add.add.version, -3);
  EXPECT_EQ(add.add.files, (std::vector<std::string>{"--f", "g"}));
  const kit::Command check =
      kit::ParseCommandLine({"check", "--game", "g", "--base", "https://h/u/", "--json"});
  EXPECT_TRUE(check.check.json);
  EXPECT_EQ(check.check.game, "g");
  const kit::Command quick = kit::ParseCommandLine({"check", "--list", "l", "--quick"});
  EXPECT_TRUE(quick.check.quick);
  EXPECT_EQ(quick.check.base, "") << "the built-in address";
  // --help after any command, even beside what it would refuse, is the help; after "--" it is a
  // file's name.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"publish", "--help"}, {"add", "--list", "-h"}, {"prune", "--keep", "0", "--help"}}) {
    EXPECT_EQ(kit::ParseCommandLine(arguments).what, kit::Command::Kind::Help) << arguments[0];
  }
  EXPECT_EQ(
      kit::ParseCommandLine({"add", "--list", "l", "--server", "s", "--", "--help"}).add.files,
      (std::vector<std::string>{"--help"}));
  const kit::Command prune =
      kit::ParseCommandLine({"prune", "--server", "s", "--keep", "3", "--to", "r:", "--yes"});
  EXPECT_EQ(prune.prune.keep, 3u);
  EXPECT_TRUE(prune.prune.yes);
  EXPECT_EQ(prune.prune.listPath, "list/UpFileList.txt");
}

TEST(OutputTest, JsonStringsAndTheProgressBar) {
  EXPECT_EQ(kit::JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(kit::ProgressBar::Render("f", 50, 100, 2e6),
            "\rf [###############               ]  50% 0.0 MB, 2.0 MB/s");
  EXPECT_EQ(kit::ProgressBar::Render("f", 150, 100, 0),
            "\rf [##############################] 100% 0.0 MB, 0.0 MB/s");
  EXPECT_NE(kit::ProgressBar::Render("f", 5, 0, 0).find("[??????"), std::string::npos);
}

// A player's state: the last run, and since when each of its failed lines has failed at every
// run, over both of the player's logs, whichever order they are given in.
TEST(LogSummaryTest, EachPlayersStateAndSinceWhenALineFails) {
  auto run = [](const char* time, const char* gone, const char* end) {
    std::string text = std::string(time) + " start program=1.0.0 base=http://h/\n";
    text += std::string(time) + " entry name=a.txt version=1 outcome=done bytes=1 seconds=0\n";
    if (*gone) text += std::string(time) + " " + gone + "\n";
    if (*end) text += std::string(time) + " end version=" + end + "\n";
    return text;
  };
  const char* failed =
      "entry name=gone.dat version=2 outcome=failed reason=status status=404 "
      "bytes=0 seconds=0";
  const char* done = "entry name=gone.dat version=2 outcome=done bytes=1 seconds=0";
  // Older runs in update.log.1; a kill cut the older file's last line.
  const std::string older = run("2026-12-01T10:00:00Z", failed, "1") +
                            run("2026-12-02T10:00:00Z", done, "2") + "2026-12-02T11:0";
  const std::string newer =
      run("2026-12-03T10:00:00Z", failed, "1") + run("2026-12-04T10:00:00Z", failed, "1");
  kit::PlayerRuns runs;
  kit::AddPlayerLog("p1", newer, runs);
  kit::AddPlayerLog("p1", older, runs);
  kit::AddPlayerLog("p2", run("2026-12-05T10:00:00Z", "", ""), runs);
  const std::vector<kit::PlayerState> players = kit::PlayerStates(runs);
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].lastRun, "2026-12-04T10:00:00Z");
  EXPECT_EQ(players[0].version, "1");
  ASSERT_EQ(players[0].failing.size(), 1u);
  EXPECT_EQ(players[0].failing[0].name, "gone.dat");
  EXPECT_EQ(players[0].failing[0].reason, "status");
  EXPECT_EQ(players[0].failing[0].since, "2026-12-03T10:00:00Z");
  EXPECT_EQ(players[0].failing[0].runs, 2u);
  EXPECT_EQ(players[1].version, "");
  EXPECT_TRUE(players[1].failing.empty());
  EXPECT_NE(kit::PlayersText(players).find(
                "p1: last run 2026-12-04T10:00:00Z, version 1; 1 failed: gone.dat (status, since "
                "2026-12-03T10:00:00Z, 2 runs)"),
            std::string::npos)
      << kit::PlayersText(players);
  EXPECT_NE(kit::PlayersText(players).find("p2: last run 2026-12-05T10:00:00Z, stopped before"),
            std::string::npos);
}

TEST(LogSummaryTest, SumsRunsFailuresAndBytesOverManyLogs) {
  const std::string start =
      "2026-12-21T08:00:00Z start program=1.0.0 base=http://u/ list-sha256=ab lines=2 entries=2\n";
  const std::string done =
      "2026-12-21T08:00:01Z entry name=maps.rar version=3 outcome=done status=200 bytes=1000 "
      "seconds=0.10 resumed=no\n";
  const std::string missing =
      "2026-12-21T08:00:02Z entry name=\"公告 new.txt\" version=3 outcome=failed reason=status "
      "status=404 bytes=0 seconds=0.01 resumed=no detail=\"HTTP 404 Not Found\"\n";
  const std::string end = "2026-12-21T08:00:03Z end version=3 version-file=written game=started\n";
  kit::LogSummary summary;
  for (int i = 0; i < 99; ++i) kit::AddLog(start + done + missing + end, summary);
  // A run killed during its transfer: its entry line is cut, and no end follows.
  kit::AddLog(start + done.substr(0, 40), summary);

  EXPECT_EQ(summary.files, 100u);
  EXPECT_EQ(summary.runs, 100u);
  EXPECT_EQ(summary.runsWithoutEnd, 1u);
  EXPECT_EQ(summary.done, 99u);
  EXPECT_EQ(summary.failed, 99u);
  EXPECT_EQ(summary.bytes, 99000u);
  EXPECT_EQ(summary.unreadable, 1u);
  EXPECT_EQ(summary.byReason["status"].total, 99u);
  EXPECT_EQ(summary.byReason["status"].parts["HTTP 404"], 99u);
  EXPECT_EQ(summary.byName["公告 new.txt"].parts["status"], 99u);
  const std::string text = kit::SummaryText(summary);
  EXPECT_NE(text.find("100 runs in 100 logs, 1 without an end"), std::string::npos) << text;
  EXPECT_NE(text.find("  status 99  (HTTP 404 x99)"), std::string::npos) << text;
  EXPECT_NE(kit::SummaryJson(summary).find("\"failedByReason\":{\"status\":{\"total\":99,"),
            std::string::npos);
}

}  // namespace

// The update run over a headless window with a scripted fetch, and the close work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texts.h"
#include "app/update_entry.h"
#include "game_folder.h"
#include "os/sibling_names.h"
#include "util/auto_reset.h"

namespace {

namespace fs = std::filesystem;
using test_support::GameFolderTest;

// Held as std::string so that a literal such as "a.dat(5)" can be joined to them with +.
const std::string kDone = texts::kDoneMark;
const std::string kFailed = texts::kFailedMark;

class UpdateRunTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    InstallGameStub();
  }
  void TearDown() override {
    fetch_.reset();
    GameFolderTest::TearDown();
  }

  // Starts the window with a scripted fetch: outcome[i] for the i-th call, "ok", "fail" or
  // "raise".
  TForm1& StartWithFetch(std::vector<std::string> outcomes) {
    TForm1& form = StartWindow();
    fetch_.emplace(form.FetchEachEntry,
                   [this, outcomes](const std::string& url, const os::NameLookup& local,
                                    const std::optional<util::Sha256Digest>&) {
                     const std::string& name = local.path;
                     fetched_.push_back(name);
                     EXPECT_EQ(url.rfind("http://", 0), 0u);
                     const std::string& outcome = outcomes.at(fetched_.size() - 1);
                     if (outcome == "raise") throw std::runtime_error("cannot create " + name);
                     return outcome == "ok";
                   });
    return form;
  }

  std::vector<std::string> Lines(const TForm1& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.ListBox_ServerList->Count(); ++i)
      lines.push_back(form.ListBox_ServerList->Line(i));
    return lines;
  }

  // For a window still open after app().Run() has returned. The request is only posted; the close
  // work happens when the loop handles it.
  void CloseByUser(TForm1& form) {
    driver().PostCloseRequest(form);
    driver().RunMessageLoop(app());
  }

  std::vector<std::string> fetched_;
  // The run's fetch while the window lives, once a test has set one.
  std::optional<util::AutoReset<TForm1::EntryFetch>> fetch_;
};

TEST_F(UpdateRunTest, MarksEveryLineRecordsTheLastVersionAndStartsTheGame) {
  // The versions are out of order on purpose: with 5, 9, 3 the last one differs from the highest.
  WriteList("5,a,a.dat\r\n9,b,b.dat\r\n3,c,c.dat\r\n");
  TForm1& form = StartWithFetch({"ok", "ok", "ok"});
  EXPECT_TRUE(form.TimerUpFile->Enabled());
  EXPECT_EQ(form.ListBox_ServerList->ItemIndex(), 0);

  app().Run();

  EXPECT_TRUE(app().Terminated()) << "the window closes by itself after a full run";
  EXPECT_EQ(fetched_, (std::vector<std::string>{"a.dat", "b.dat", "c.dat"}));
  EXPECT_EQ(Lines(form),
            (std::vector<std::string>{"a.dat(5)" + kDone, "b.dat(9)" + kDone, "c.dat(3)" + kDone}));
  EXPECT_EQ(form.ListBox_ServerList->ItemIndex(), 2);
  // The gauge counts entry indexes from 0, so three entries give a maximum of 2 and a full run
  // ends on it.
  EXPECT_EQ(form.Gauge1->MaxValue(), 2);
  EXPECT_EQ(form.Gauge1->Progress(), 2);
  EXPECT_EQ(LastVersion, 3) << "the last processed entry, not the highest";
  EXPECT_EQ(VersionFile(), "3\r\n");
  EXPECT_EQ(GameStarts(), 1);
  EXPECT_FALSE(form.TimerUpFile->Enabled());
  EXPECT_GE(driver().NowMs(), 500u) << "the run starts on the first tick";
}

// Every line is processed and marked whatever the others did; the version recorded is the
// highest up to which every line is done (app/version_reached.h has the whole rule).
TEST_F(UpdateRunTest, AFailedLineHoldsTheVersionBelowItsBatch) {
  struct Case {
    const char* name;
    std::vector<std::string> outcomes;
    const char* version;
  };
  const Case cases[] = {
      {"one file of the batch fails", {"ok", "ok", "fail", "ok"}, "1\r\n"},
      {"the first line fails", {"fail", "ok", "ok", "ok"}, "0\r\n"},
      {"the last line fails", {"ok", "ok", "ok", "fail"}, "2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteList("1,a,a.dat\r\n2,b,b.dat\r\n2,c,c.dat\r\n3,d,d.dat\r\n");
    TForm1& form = StartWithFetch(c.outcomes);
    app().Run();
    EXPECT_TRUE(app().Terminated());
    std::vector<std::string> marks;
    for (const std::string& line : Lines(form)) marks.push_back(line.substr(line.size() - 6));
    for (std::size_t i = 0; i < marks.size(); ++i)
      EXPECT_EQ(marks[i], c.outcomes[i] == "ok" ? kDone : kFailed) << i;
    EXPECT_EQ(fetched_.size(), 4u) << "every line is processed";
    EXPECT_EQ(VersionFile(), c.version);
    EXPECT_EQ(form.Gauge1->Progress(), 3);
    fetched_.clear();
    TearDown();
    SetUp();
  }
}

TEST_F(UpdateRunTest, AFailingOnlyEntryRecordsNoVersion) {
  // The version differs from the starting 0, so a 0 in the file shows that the failed entry's
  // version was not taken.
  WriteList("-4,a,a.dat\r\n");
  TForm1& form = StartWithFetch({"fail"});
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"a.dat(-4)" + kFailed}));
  EXPECT_EQ(form.Gauge1->MaxValue(), 0);
  // A single entry gives the gauge the empty range 0 to 0, for which the percentage must still be
  // defined.
  EXPECT_EQ(form.Gauge1->PercentDone(), 0);
  EXPECT_EQ(VersionFile(), "0\r\n");
}

// A raised error differs from a fetch that returns false: the line is marked failed, but the run
// ends there and the window stays open with the error's text in the hint. The third line is
// neither fetched nor marked.
TEST_F(UpdateRunTest, AFetchThatRaisesFailsItsLineAndStopsTheRunThere) {
  WriteList("5,a,a.dat\r\n6,b,missing/b.dat\r\n7,c,c.dat\r\n");
  TForm1& form = StartWithFetch({"ok", "raise", "ok"});
  app().Run();

  EXPECT_FALSE(app().Terminated());
  EXPECT_EQ(fetched_.size(), 2u);
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"a.dat(5)" + kDone, "missing/b.dat(6)" + kFailed,
                                                   "c.dat(7)"}));
  EXPECT_EQ(form.ListBox_ServerList->ItemIndex(), 1);
  EXPECT_EQ(form.Gauge1->Progress(), 0);
  EXPECT_EQ(LastVersion, 5);
  EXPECT_EQ(form.Label1->Hint(), "cannot create missing/b.dat");
  // The folder exists, since the list lies in it, but the version file is written only by the
  // close work, which has not run yet.
  EXPECT_FALSE(fs::exists(root() / "Didazuz" / "ver.dat"));

  CloseByUser(form);
  EXPECT_TRUE(app().Terminated());
  // The version reached before the error is kept for the later close.
  EXPECT_EQ(VersionFile(), "5\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, AListWithoutEntriesFinishesAtOnce) {
  WriteList(";nothing to fetch\r\n\r\n;7,a,b\r\n");
  TForm1& form = StartWithFetch({});
  EXPECT_TRUE(form.TimerUpFile->Enabled()) << "a list file arms the timer even without entries";
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(form.ListBox_ServerList->Count(), 0);
  EXPECT_TRUE(fetched_.empty());
  EXPECT_EQ(VersionFile(), "0\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, WithoutAListTheWindowWaitsForTheUser) {
  // The folder is made without a list so that the close work has a place for the version file; the
  // next test leaves the folder out.
  fs::create_directories(root() / "Didazuz");
  TForm1& form = StartWithFetch({});
  app().Run();
  EXPECT_FALSE(app().Terminated());
  EXPECT_FALSE(form.TimerUpFile->Enabled());
  EXPECT_EQ(form.Label1->Caption(), "Label1");
  EXPECT_EQ(form.LabelTotal->Caption(), "LabelTotal");

  CloseByUser(form);
  EXPECT_TRUE(app().Terminated());
  EXPECT_TRUE(fetched_.empty());
  EXPECT_EQ(VersionFile(), "0\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, WithoutTheDataFolderNoVersionFileIsWritten) {
  TForm1& form = StartWithFetch({});
  app().Run();
  CloseByUser(form);
  EXPECT_TRUE(app().Terminated());
  // The close work does not create the folder for the version file, and its absence does not keep
  // the game from starting.
  EXPECT_FALSE(fs::exists(root() / "Didazuz"));
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, ClosingBeforeTheFirstTickFetchesNothing) {
  WriteList("5,a,a.dat\r\n");
  TForm1& form = StartWithFetch({"ok"});
  // Posted before the loop runs, so the close is handled ahead of the timer's first tick.
  driver().PostCloseRequest(form);
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_TRUE(fetched_.empty());
  EXPECT_EQ(VersionFile(), "0\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, ClosingAtAPumpPointStopsTheRunThere) {
  WriteList("5,a,a.dat\r\n6,b,b.dat\r\n7,c,c.dat\r\n");
  TForm1& form = StartWithFetch({"ok", "ok", "ok"});
  // The run pumps once before each entry: the second pump comes before entry 2.
  driver().OnPump = [&](int pump) {
    if (pump == 2) driver().PostCloseRequest(form);
  };
  app().Run();

  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(fetched_, (std::vector<std::string>{"a.dat"}));
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"a.dat(5)" + kDone, "b.dat(6)", "c.dat(7)"}));
  // The close releases the entries but leaves the lines in the list box, so the texts can still be
  // compared while the objects are gone.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(form.ListBox_ServerList->Object(i), nullptr);
  EXPECT_EQ(Extractor, nullptr);
  EXPECT_EQ(VersionFile(), "5\r\n");
  EXPECT_EQ(GameStarts(), 1) << "the close work runs once";
}

TEST_F(UpdateRunTest, ClosingDuringAFetchLeavesItsLineUnmarked) {
  WriteList("5,a,a.dat\r\n6,b,b.dat\r\n");
  TForm1& form = StartWindow();
  fetch_.emplace(form.FetchEachEntry, [&](const std::string& url, const os::NameLookup& local,
                                          const std::optional<util::Sha256Digest>&) {
    fetched_.push_back(local.path);
    // As the transfer's work events do: pump, and the user's close runs there.
    driver().PostCloseRequest(form);
    app().ProcessMessages();
    EXPECT_TRUE(form.Released());
    return !url.empty();
  });
  app().Run();
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(fetched_.size(), 1u);
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"a.dat(5)", "b.dat(6)"}));
  EXPECT_EQ(VersionFile(), "0\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

TEST_F(UpdateRunTest, AFailedCloseKeepsTheWindowAndALaterCloseFinishes) {
  WriteList("8,a,a.dat\r\n");
  // Folders at every name the new version file could be received under: writing it fails. (A
  // folder at its own name is set aside: the version file takes the name.)
  const fs::path version = root() / "Didazuz" / "ver.dat";
  for (int number = 0; number < os::kNamesToTry; ++number) {
    fs::create_directories(os::SiblingName(version, os::kReceiveEnding, number));
  }
  TForm1& form = StartWithFetch({"ok"});
  app().Run();

  EXPECT_FALSE(app().Terminated()) << "the failure keeps the window open";
  EXPECT_FALSE(form.Label1->Hint().empty());
  EXPECT_TRUE(form.Released());
  EXPECT_EQ(GameStarts(std::chrono::milliseconds(300)), 0);

  // The later close writes the version file once it can.
  for (int number = 0; number < os::kNamesToTry; ++number) {
    fs::remove(os::SiblingName(version, os::kReceiveEnding, number));
  }
  CloseByUser(form);
  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(VersionFile(), "8\r\n");
  EXPECT_EQ(GameStarts(), 1);
}

// A list that exists but cannot be read closes the window during its creation. So does one
// that is no regular file, without waiting for it: a FIFO with no writer would hold a plain
// open() for ever. (A folder of that name is no list at all: the window waits, as without one.)
TEST_F(UpdateRunTest, AListThatCannotBeReadEndsTheUpdaterAtOnce) {
  enum class Make { Link, Large, Fifo };
  struct Case {
    const char* name;
    Make make;
    // Set only for Make::Link; the other kinds never read it.
    const char* linkTo = nullptr;
  };
  const Case cases[] = {
      {"a read error (EIO, even for root)", Make::Link, "/proc/self/mem"},
      {"an endless device", Make::Link, "/dev/zero"},
      {"a list larger than 64 MiB", Make::Large},
      {"a FIFO nobody writes to", Make::Fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path list = root() / "Didazuz" / "UpFileList.txt";
    fs::create_directories(list.parent_path());
    if (c.make == Make::Link) {
      std::error_code error;
      // The error_code form reports failure without throwing, so a system that cannot make the
      // link, or lacks its target, skips the case.
      fs::create_symlink(c.linkTo, list, error);
      if (error || !fs::exists(c.linkTo)) {
        std::cout << "skipped where " << c.linkTo << " cannot be linked\n";
        continue;
      }
    } else if (c.make == Make::Large) {
      // An entry line, then zeros (sparse) up to one byte over the limit.
      WriteList("1,a,a.dat\r\n");
      fs::resize_file(list, 64 * 1024 * 1024 + 1);
    } else {
#ifdef _WIN32
      std::cout << "skipped: Windows has no FIFOs in its folders\n";
      continue;
#else
      ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
#endif
    }
    TForm1& form = StartWithFetch({});
    // Checked before app().Run(): the creation alone must have ended the program, and Run then has
    // to return without showing the window.
    EXPECT_TRUE(app().Terminated());
    app().Run();
    EXPECT_FALSE(driver().Shown(form));
    EXPECT_EQ(form.ListBox_ServerList->Count(), 0);
    EXPECT_TRUE(fetched_.empty());
    // Even this early end does the full close work: version 0 is recorded and the game is started
    // once.
    EXPECT_EQ(VersionFile(), "0\r\n");
    EXPECT_EQ(GameStarts(), 1);
    TearDown();
    SetUp();
  }
}

}  // namespace

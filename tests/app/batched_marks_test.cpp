// The run with its files put in place in batches: a line is marked done, logged and counted for
// the version only once its file is in place, in the list's order, and a file its batch cannot
// put in place fails its own line.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/texts.h"
#include "game_folder.h"
#include "scripted_transport.h"
#include "util/auto_reset.h"

namespace {

namespace fs = std::filesystem;
using test_support::GameFolderTest;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

const std::string kDone = texts::kDoneMark;
const std::string kFailed = texts::kFailedMark;

class BatchedMarksTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    InstallGameStub();
  }

  std::vector<std::string> Lines(const TForm1& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.ListBox_ServerList->Count(); ++i)
      lines.push_back(form.ListBox_ServerList->Line(i));
    return lines;
  }

  // The log's entry lines, each cut to its name, outcome and reason.
  std::vector<std::string> LoggedEntries() {
    std::istringstream log(ReadFileBytes(root() / "Didazuz" / "update.log"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(log, line);) {
      if (line.find(" entry ") == std::string::npos) continue;
      std::string kept;
      std::istringstream fields(line);
      for (std::string field; fields >> field;) {
        if (field.rfind("name=", 0) == 0 || field.rfind("outcome=", 0) == 0 ||
            field.rfind("reason=", 0) == 0) {
          kept += (kept.empty() ? "" : " ") + field;
        }
      }
      entries.push_back(kept);
    }
    return entries;
  }

  static std::string Body(const std::string& url) { return "new " + url.substr(url.rfind('/')); }
};

TEST_F(BatchedMarksTest, ALineIsMarkedOnlyOnceItsFileIsInPlace) {
  WriteList("5,a,a.dat\r\n6,b,b.dat\r\n7,c,c.dat\r\n");
  WriteFileBytes(root() / "a.dat", "old");
  TForm1* form = nullptr;
  std::vector<std::string> faults;
  test_support::ScriptedTransport server([&](const std::string& url) {
    // Whatever is marked done has its new content in place.
    for (const std::string name : {"a", "b", "c"}) {
      const int line = name[0] - 'a';
      const bool done = form->ListBox_ServerList->Line(line).ends_with(kDone);
      if (done && ReadFileBytes(root() / (name + ".dat")) != "new /" + name) {
        faults.push_back(name + " marked done before its file was in place");
      }
    }
    return Body(url);
  });
  form = &StartWindow();
  const util::AutoReset used = form->Engine().UseTransport(server);
  app().Run();
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_EQ(Lines(*form),
            (std::vector<std::string>{"a.dat(5)" + kDone, "b.dat(6)" + kDone, "c.dat(7)" + kDone}));
  EXPECT_EQ(ReadFileBytes(root() / "a.dat"), "new /a");
  EXPECT_EQ(VersionFile(), "7\r\n");
  EXPECT_EQ(LoggedEntries(),
            (std::vector<std::string>{"name=a.dat outcome=done", "name=b.dat outcome=done",
                                      "name=c.dat outcome=done"}));
}

TEST_F(BatchedMarksTest, AFileItsBatchCannotPutInPlaceFailsItsOwnLine) {
  WriteList("5,a,a.dat\r\n6,b,b.dat\r\n");
  test_support::ScriptedTransport server([&](const std::string& url) {
    // While a.dat waits in the batch, a folder takes its name: its move will fail.
    if (url.ends_with("/b")) fs::create_directories(root() / "a.dat" / "held");
    return Body(url);
  });
  TForm1& form = StartWindow();
  const util::AutoReset used = form.Engine().UseTransport(server);
  app().Run();
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"a.dat(5)" + kFailed, "b.dat(6)" + kDone}));
  EXPECT_EQ(ReadFileBytes(root() / "b.dat"), "new /b");
  EXPECT_EQ(VersionFile(), "0\r\n") << "the failed line holds the version below its own";
  EXPECT_EQ(LoggedEntries(),
            (std::vector<std::string>{"name=a.dat outcome=failed reason=local-file",
                                      "name=b.dat outcome=done"}));
  EXPECT_FALSE(form.Label1->Hint().empty());
}

TEST_F(BatchedMarksTest, AClosePutsTheWaitingFilesInPlaceBeforeTheVersionIsRecorded) {
  WriteList("5,a,a.dat\r\n6,b,b.dat\r\n7,c,c.dat\r\n");
  TForm1* form = nullptr;
  test_support::ScriptedTransport server([&](const std::string& url) {
    if (url.ends_with("/c")) {
      // The player closes the window while c arrives: a and b wait in the batch.
      driver().PostCloseRequest(*form);
      app().ProcessMessages();
      EXPECT_TRUE(form->Released());
    }
    return Body(url);
  });
  form = &StartWindow();
  const util::AutoReset used = form->Engine().UseTransport(server);
  app().Run();
  EXPECT_EQ(ReadFileBytes(root() / "a.dat"), "new /a");
  EXPECT_EQ(ReadFileBytes(root() / "b.dat"), "new /b");
  EXPECT_EQ(VersionFile(), "6\r\n");
  const std::vector<std::string> entries = LoggedEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "name=a.dat outcome=done");
  EXPECT_EQ(entries[1], "name=b.dat outcome=done");
  EXPECT_EQ(entries[2].rfind("name=c.dat outcome=", 0), 0u) << entries[2];
  // The log ends after every entry's line.
  const std::string log = ReadFileBytes(root() / "Didazuz" / "update.log");
  EXPECT_GT(log.rfind(" end "), log.rfind(" entry "));
  EXPECT_EQ(GameStarts(), 1);
}

}  // namespace

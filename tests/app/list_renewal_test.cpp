// A list that renews itself: the run that goes on with the new list a list line brings (the
// rules that list must meet are the list's own, tests/list), over a headless window and a
// scripted server.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/list_validator.h"
#include "app/texts.h"
#include "app/update_entry.h"
#include "app/update_settings.h"
#include "fixture_server.h"
#include "game_folder.h"
#include "list/list_read.h"
#include "os/sha256.h"
#include "scripted_transport.h"
#include "util/auto_reset.h"
#include "util/sha256_text.h"

namespace {

namespace fs = std::filesystem;

std::string Crlf(std::vector<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

using test_support::GameFolderTest;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

const std::string kDone = texts::kDoneMark;
const std::string kFailed = texts::kFailedMark;

// The run against a scripted server: each address below the update folder has its body.
class ListRenewalRun : public GameFolderTest {
 protected:
  // The base goes first: it makes the folder that the stub is copied into.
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
  std::string List() { return ReadFileBytes(root() / "Didazuz" / "UpFileList.txt"); }

  // The window, fetching from the scripted server.
  TForm1& StartWindow() {
    used_.reset();  // while the window it was given to still lives
    TForm1& form = GameFolderTest::StartWindow();
    used_.emplace(form.Engine().UseTransport(server_));
    return form;
  }
  void TearDown() override {
    used_.reset();
    GameFolderTest::TearDown();
  }

  // Looked up at each request, so a test can fill it after the fixture is built. Both members
  // stand before `server_`, whose handler uses them, and so outlive it.
  std::map<std::string, std::string> served_;
  std::vector<std::string> requests_;

 private:
  test_support::ScriptedTransport server_{[this](const std::string& url) {
    const std::string path = url.substr(std::string(UpdateBaseUrl).size());
    requests_.push_back(path);
    const auto found = served_.find(path);
    if (found == served_.end()) throw std::runtime_error("404 " + path);
    return found->second;
  }};
  std::optional<util::AutoReset<update::Transport*>> used_;
};

TEST_F(ListRenewalRun, TheRunGoesOnWithTheNewListAndRenewsOnce) {
  // The old list's line spells the list's name its own way; the file system says it is the list.
  const std::string old = Crlf({"1,list/1.txt,./Didazuz//UpFileList.txt", "1,a,a.dat"});
  // The new list names itself at another address, whose list is newer still.
  const std::string renewed =
      Crlf({"1,list/2.txt,Didazuz/UpFileList.txt", "2,a2,a.dat", "3,b,b.dat", "2,c,c.dat"});
  // Its version 4 is above anything in `renewed`, so it would be taken for a renewal if the run
  // allowed a second one. It is only stored, and d.dat is not requested.
  const std::string third = Crlf({"1,list/2.txt,Didazuz/UpFileList.txt", "4,d,d.dat"});
  // Both "a" and "a2" are served, so a run that wrongly went on with the old lines would show in
  // the requests and in a.dat rather than as a failed transfer.
  served_ = {{"list/1.txt", renewed},
             {"list/2.txt", third},
             {"a", "a1"},
             {"a2", "a2"},
             {"b", "b3"},
             {"c", "c2"}};
  WriteList(old);
  TForm1& form = StartWindow();
  app().Run();

  EXPECT_TRUE(app().Terminated());
  EXPECT_EQ(requests_, (std::vector<std::string>{"list/1.txt", "list/2.txt", "a2", "b", "c"}))
      << "the old list's later lines are not fetched, the new list's are, in order";
  EXPECT_EQ(Lines(form),
            (std::vector<std::string>{"Didazuz/UpFileList.txt(1)" + kDone, "a.dat(2)" + kDone,
                                      "b.dat(3)" + kDone, "c.dat(2)" + kDone}))
      << "the window shows the new list's lines, renewed once";
  // Four lines give a maximum of 3, and the gauge is measured by the new list: the old one had two
  // lines.
  EXPECT_EQ(form.Gauge1->MaxValue(), 3);
  EXPECT_EQ(form.Gauge1->Progress(), 3);
  EXPECT_EQ(ReadFileBytes(root() / "a.dat"), "a2");
  EXPECT_EQ(VersionFile(), "2\r\n") << "the last processed line's version";
  EXPECT_EQ(List(), third) << "the list the second list line brought waits for the next start";
  // The run log tells support which list the run went on with, and where it came from.
  const std::string log = ReadFileBytes(root() / "Didazuz" / "update.log");
  EXPECT_NE(log.find(" renewed from=" + std::string(UpdateBaseUrl) + "list/1.txt list-sha256="),
            std::string::npos)
      << log;
  // The counts are those of the new list; the old one would give 2 and 2.
  EXPECT_NE(log.find(" lines=4 entries=4\n"), std::string::npos) << log;
}

// The renewed list names itself at the address it just came from. Its first line is marked done
// without a second fetch, and the run goes straight to b.dat.
TEST_F(ListRenewalRun, TheSameAddressAgainCostsNoRequest) {
  const std::string renewed = Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "2,b,b.dat"});
  served_ = {{"list/l.txt", renewed}, {"b", "b2"}};
  WriteList(Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "1,a,a.dat"}));
  TForm1& form = StartWindow();
  app().Run();

  EXPECT_EQ(requests_, (std::vector<std::string>{"list/l.txt", "b"}));
  EXPECT_EQ(Lines(form),
            (std::vector<std::string>{"Didazuz/UpFileList.txt(1)" + kDone, "b.dat(2)" + kDone}));
  EXPECT_EQ(List(), renewed);
  EXPECT_EQ(VersionFile(), "2\r\n");
}

TEST_F(ListRenewalRun, ARefusedOrFailedListFailsItsLineAndTheRunGoesOnWithTheOldOne) {
  const std::string old = Crlf({"5,list/l.txt,Didazuz/UpFileList.txt", "5,a,a.dat"});
  struct Case {
    const char* what;
    std::optional<std::string> served;  // nothing: the transfer fails
    std::string hint;
  };
  const std::vector<Case> cases = {
      {"an older list", Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "4,a,a.dat"}), "back to"},
      {"no entry line", Crlf({";empty"}), "no entry line"},
      {"over 64 MiB", std::string(list::kMaxListBytes + 1, ';'), ""},
      {"a failed transfer", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    served_ = {{"a", "a5"}};
    if (c.served) served_["list/l.txt"] = *c.served;
    requests_.clear();
    WriteList(old);
    TForm1& form = StartWindow();
    app().Run();
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"Didazuz/UpFileList.txt(5)" + kFailed,
                                                     "a.dat(5)" + kDone}));
    EXPECT_EQ(List(), old);
    EXPECT_NE(form.Label1->Hint().find(c.hint), std::string::npos) << form.Label1->Hint();
    EXPECT_EQ(requests_, (std::vector<std::string>{"list/l.txt", "a"}));
    for (const auto& entry : fs::directory_iterator(root() / "Didazuz")) {
      const fs::path name = entry.path().filename();
      EXPECT_TRUE(name == "UpFileList.txt" || name == "ver.dat" || name == "update.log")
          << "left behind: " << name;
    }
  }
}

// A sound new list that cannot take the old one's place (here a folder takes the list's name
// during the transfer; on Windows, a list held against renaming) renews nothing: its line fails
// with the reason and the run goes on with the old list's lines.
TEST_F(ListRenewalRun, AListThatCannotBePutInPlaceRenewsNothing) {
  const std::string renewed = Crlf({"6,list/l.txt,Didazuz/UpFileList.txt", "6,b,b.dat"});
  served_ = {{"a", "a5"}, {"b", "b6"}};
  WriteList(Crlf({"5,list/l.txt,Didazuz/UpFileList.txt", "5,a,a.dat"}));
  TForm1& form = StartWindow();
  test_support::ScriptedTransport server([&](const std::string& url) {
    const std::string path = url.substr(std::string(UpdateBaseUrl).size());
    requests_.push_back(path);
    if (path == "list/l.txt") {
      fs::remove(root() / "Didazuz" / "UpFileList.txt");
      fs::create_directories(root() / "Didazuz" / "UpFileList.txt" / "inside");
      return renewed;
    }
    return served_.at(path);
  });
  const util::AutoReset used = form.Engine().UseTransport(server);
  app().Run();

  EXPECT_EQ(Lines(form),
            (std::vector<std::string>{"Didazuz/UpFileList.txt(5)" + kFailed, "a.dat(5)" + kDone}));
  EXPECT_EQ(requests_, (std::vector<std::string>{"list/l.txt", "a"}));
  EXPECT_EQ(form.Label1->Hint().rfind("Cannot replace ", 0), 0u) << form.Label1->Hint();
  EXPECT_EQ(VersionFile(), "5\r\n") << "a failed list line lowers nothing";
}

// When the list line fails (the server is down, or an edge still serves the list before this
// one), the files the player has keep their version: every one is current, so the version file
// says the last line's.
TEST_F(ListRenewalRun, AFailedListLineKeepsTheVersionOfTheFilesThePlayerHas) {
  const auto digest = [](const std::string& bytes) {
    os::Sha256Hasher hasher;
    hasher.Update(bytes.data(), bytes.size());
    return util::Sha256Field(hasher.Finish());
  };
  const std::string list = Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "2,a,a.dat," + digest("a2"),
                                 "3,b,b.dat," + digest("b3")});
  struct Case {
    const char* what;
    std::optional<std::string> served;  // nothing: the server cannot be reached
  };
  const Case cases[] = {
      {"the server is down", std::nullopt},
      {"an edge serves the previous list",
       Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "2,a,a.dat"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    served_.clear();
    if (c.served) served_["list/l.txt"] = *c.served;
    requests_.clear();
    WriteList(list);
    WriteFileBytes(root() / "a.dat", "a2");
    WriteFileBytes(root() / "b.dat", "b3");
    TForm1& form = StartWindow();
    app().Run();
    EXPECT_EQ(Lines(form), (std::vector<std::string>{"Didazuz/UpFileList.txt(1)" + kFailed,
                                                     "a.dat(2)" + kDone, "b.dat(3)" + kDone}));
    EXPECT_EQ(requests_, (std::vector<std::string>{"list/l.txt"}));
    EXPECT_EQ(List(), list);
    EXPECT_EQ(VersionFile(), "3\r\n");
  }
}

// The bytes fetched equal those on disk, so the run carries on with its own lines: the list is
// requested once and a.dat follows as usual.
TEST_F(ListRenewalRun, TheSameListAgainIsDoneWithoutARenewal) {
  const std::string list = Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "1,a,a.dat"});
  served_ = {{"list/l.txt", list}, {"a", "a1"}};
  WriteList(list);
  TForm1& form = StartWindow();
  app().Run();
  EXPECT_EQ(requests_, (std::vector<std::string>{"list/l.txt", "a"}));
  EXPECT_EQ(Lines(form),
            (std::vector<std::string>{"Didazuz/UpFileList.txt(1)" + kDone, "a.dat(1)" + kDone}));
}

// The validator's file is taken whole and sound or not at all: what it holds goes back into a
// request.
TEST(ListValidatorFile, ReadsBackWhatItWroteAndNothingDamaged) {
  app::ListValidator tag{"http://h/update/list/l.txt", {}, "\"v1\"", true};
  tag.listSha256[0] = 0xAB;
  const std::string text = app::ListValidatorText(tag);
  const auto back = app::ParseListValidator(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, tag.url);
  EXPECT_EQ(back->listSha256, tag.listSha256);
  EXPECT_EQ(back->value, "\"v1\"");
  EXPECT_TRUE(back->tag);
  const app::ListValidator date{"http://h/l", {}, "Mon, 21 Dec 2026 08:00:00 GMT", false};
  EXPECT_EQ(app::ParseListValidator(app::ListValidatorText(date))->value, date.value);

  const auto with = [&](std::string from, const std::string& to) {
    return text.substr(0, text.find(from)) + to + text.substr(text.find(from) + from.size());
  };
  const std::string damaged[] = {
      text.substr(0, text.size() - 4),                       // cut before its end line
      text + "more\n",                                       // something after it
      with("\"v1\"", "v1"),                                  // a tag without quotes
      with("\"v1\"", "W/\"v1\""),                            // a weak tag
      with("\"v1\"", "\"v1\"\r\nX-Injected: 1"),             // a header smuggled in
      with("\"v1\"", "\"" + std::string(1100, 'x') + "\""),  // beyond any server's tag
      with("url http", "url \thttp"),                        // a control character
      with("list-sha256 ab", "list-sha256 zz"),              // no digest
      with("updater-list-validator 1", "updater-list-validator 2"),
  };
  for (const std::string& bytes : damaged) EXPECT_FALSE(app::ParseListValidator(bytes)) << bytes;
}

// The file is ours alone: a link at its name is neither read nor written through.
TEST(ListValidatorFile, ALinkAtItsNameIsNeitherReadNorWrittenThrough) {
  test_support::TempFolder folder("list-validator-");
  const app::ListValidator validator{"http://h/l", {}, "\"v1\"", true};
  const fs::path outside = folder.path() / "outside.txt";
  WriteFileBytes(outside, app::ListValidatorText(validator));
  const fs::path own = folder.path() / "list-validator.dat";
  std::error_code error;
  fs::create_symlink(outside, own, error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  const std::string path = own.string();  // ASCII: the same in GBK
  EXPECT_FALSE(app::LoadListValidator(path));
  app::SaveListValidator(path, {"http://h/other", {}, "\"v2\"", true});
  EXPECT_EQ(ReadFileBytes(outside), app::ListValidatorText(validator));
  EXPECT_FALSE(fs::is_symlink(own));
  EXPECT_EQ(app::LoadListValidator(path)->value, "\"v2\"");
}

// The list line against a scripted server: a list the server still has costs a 304.
class ListValidatorRun : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    InstallGameStub();
  }
  // One run of the window, its list line asking `server`.
  std::vector<std::string> Run(const test_support::FixtureServer& server) {
    TForm1& form = StartWindow();
    const auto* line = static_cast<const TUpdateEntry*>(form.ListBox_ServerList->Object(0));
    form.ListBox_ServerList->SetObject(
        0, TUpdateEntry::Make(line->Version, server.Url("/update/list/l.txt"), line->LocalName(),
                              line->Sha256));
    app().Run();
    std::vector<std::string> lines;
    for (int i = 0; i < form.ListBox_ServerList->Count(); ++i)
      lines.push_back(form.ListBox_ServerList->Line(i));
    return lines;
  }
  std::string List() { return ReadFileBytes(root() / "Didazuz" / "UpFileList.txt"); }
};

TEST_F(ListValidatorRun, AListTheServerStillHasCostsA304) {
  using test_support::FixtureServer;
  using test_support::Send;
  const auto digest = [](const std::string& bytes) {
    os::Sha256Hasher hasher;
    hasher.Update(bytes.data(), bytes.size());
    return util::Sha256Field(hasher.Finish());
  };
  const std::string list =
      Crlf({"1,list/l.txt,Didazuz/UpFileList.txt", "2,a,a.dat," + digest("a2")});
  const std::string notModified = "HTTP/1.1 304 Not Modified\r\n\r\n";
  const auto ok = [&](const std::string& headers) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(list.size()) +
           "\r\n\r\n" + list;
  };
  struct Case {
    const char* what;
    std::string validators;   // of the first answer
    std::string conditional;  // what the second request carries; "" for none
  };
  const Case cases[] = {
      {"a strong ETag", "ETag: \"v1\"\r\n", "If-None-Match: \"v1\"\r\n"},
      {"a weak ETag and a date",
       "ETag: W/\"w1\"\r\nLast-Modified: Mon, 21 Dec 2026 08:00:00 GMT\r\n",
       "If-Modified-Since: Mon, 21 Dec 2026 08:00:00 GMT\r\n"},
      {"no validator", "", ""},
  };
  const std::string done = kDone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third run's list is the player's own: the validator is not for it.
    FixtureServer server({{Send(ok(c.validators))}, {Send(notModified)}, {Send(ok(""))}});
    WriteList(list);
    WriteFileBytes(root() / "a.dat", "a2");
    Run(server);
    EXPECT_EQ(fs::exists(root() / "Didazuz" / "list-validator.dat"), !c.conditional.empty());

    const std::vector<std::string> second = Run(server);
    ASSERT_EQ(server.Requests().size(), 2u);
    const std::string request = server.Requests()[1];
    if (c.conditional.empty()) {
      EXPECT_EQ(request, server.Requests()[0]) << "the same request as ever";
      // A 304 to a request that named no list is no list.
      EXPECT_EQ(second[0], "Didazuz/UpFileList.txt(1)" + kFailed);
    } else {
      EXPECT_NE(request.find("\r\n" + c.conditional + "Connection: close\r\n"), std::string::npos)
          << request;
      EXPECT_EQ(second[0], "Didazuz/UpFileList.txt(1)" + done);
    }
    EXPECT_EQ(second[1], "a.dat(2)" + done);
    EXPECT_EQ(List(), list);
    EXPECT_EQ(VersionFile(), "2\r\n");

    if (!c.conditional.empty()) {
      WriteList(list + ";the player's own line\r\n");
      Run(server);
      ASSERT_EQ(server.Requests().size(), 3u);
      EXPECT_EQ(server.Requests()[2], server.Requests()[0]) << "no validator for another list";
      EXPECT_EQ(List(), list);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace

// What a player's updater does with each line and what `updater-kit check --game` says it does
// are one decision: the same folders given to both give the same way for every line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/update_settings.h"
#include "download_fixture.h"
#include "kit/list_review.h"
#include "kit/player_cost.h"
#include "os/files.h"
#include "os/sibling_names.h"
#include "update/record_keeper.h"
#include "util/auto_reset.h"
#include "util/sha256_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::DownloadTest;
using test_support::WriteFileBytes;

// A server that has a body for each path below the update address, and continues a kept part
// from the byte asked for.
class ServerOfBodies : public update::Transport {
 public:
  explicit ServerOfBodies(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {}
  void Get(const std::string& url, const update::Request& request,
           net::OutputStream& sink) override {
    const std::string& body = bodies_.at(url.substr(std::string(UpdateBaseUrl).size()));
    const std::uint64_t start = request.rangeStart <= body.size() ? request.rangeStart : 0;
    status_ = start > 0 ? 206 : 200;
    sink.Begin(start);
    sink.Write(body.data() + start, body.size() - start);
  }
  int Status() const override { return status_; }
  const std::string& Validator() const override { return none_; }
  bool ValidatorIsTag() const override { return false; }
  const std::string& Address() const override { return none_; }

 private:
  std::map<std::string, std::string> bodies_;
  int status_ = 0;
  std::string none_;
};

class PlayerVerdictTest : public DownloadTest {
 protected:
  std::string Line(int version, const std::string& name, const std::string& body) {
    return std::to_string(version) + "," + name + "," + name + "," +
           util::Sha256Field(DigestOf(body)) + "\r\n";
  }

  // The updater's run over the list: the way each line went.
  std::vector<std::string> UpdaterWays(ServerOfBodies& server) {
    TForm1& form = StartWindow();
    std::vector<std::string> ways;
    const TForm1::EntryFetch engine = form.FetchEachEntry;
    const util::AutoReset fetch(form.FetchEachEntry,
                                [&](const std::string& url, const os::NameLookup& local,
                                    const std::optional<util::Sha256Digest>& sha256) {
                                  const bool done = engine(url, local, sha256);
                                  ways.push_back(form.Engine().Report().way);
                                  return done;
                                });
    const util::AutoReset used = form.Engine().UseTransport(server);
    app().Run();
    return ways;
  }

  // What the kit's check says a player with the game folder does with each line.
  std::vector<std::string> KitWays(const std::string& list) {
    const std::vector<kit::ReviewedLine> lines = kit::ReviewList(list, UpdateBaseUrl);
    // The updater unpacks into its own folder, which is the game folder; here it is the test
    // program's.
    kit::GameFolderView folder(root(), fs::path(updaterFolder_));
    update::RecordKeeper record("", "");
    kit::LoadPlayerRecord(root(), record);
    std::vector<std::string> ways;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      kit::FetchOutcome fetch;
      fetch.received = true;
      std::vector<kit::Note> notes;
      ways.push_back(kit::CostFor(folder, record, kit::LaterArchivesOf(lines, i), lines[i], false,
                                  fetch, notes)
                         .way);
    }
    return ways;
  }
};

TEST_F(PlayerVerdictTest, TheUpdaterAndTheKitDecideEveryLineAlike) {
  const std::string maps = MakeArchiveOf({{"maps/town.map", "town map\n"}}, "", "maps.rar");
  const std::string more = MakeArchiveOf({{"more/hill.map", "hill map\n"}}, "", "more.rar");
  const std::string body = Noise(100000, 1);
  ServerOfBodies server({{"maps.rar", maps},
                         {"more.rar", more},
                         {"cur.dat", "current\n"},
                         {"chg.dat", "new content\n"},
                         {"new.dat", "missing\n"},
                         {"res.dat", body},
                         {"got.dat", body + "x"}});

  // An earlier start applied maps.rar; its record stays in the game folder.
  WriteList(Line(1, "maps.rar", maps));
  UpdaterWays(server);
  ASSERT_TRUE(Unpacked());

  const std::string list = Line(1, "maps.rar", maps) + Line(2, "cur.dat", "current\n") +
                           Line(3, "chg.dat", "new content\n") + Line(4, "new.dat", "missing\n") +
                           Line(5, "res.dat", body) + Line(6, "got.dat", body + "x") +
                           Line(7, "more.rar", more);
  WriteList(list);
  WriteFileBytes(root() / "cur.dat", "current\n");
  WriteFileBytes(root() / "chg.dat", "old content\n");
  // A broken transfer kept half of res.dat, and all of got.dat.
  WriteFileBytes(os::PartName(root() / "res.dat", PartTag(DigestOf(body))), body.substr(0, 5000));
  WriteFileBytes(os::PartName(root() / "got.dat", PartTag(DigestOf(body + "x"))), body + "x");
  // more.rar arrived whole and checked, but its unpack was stopped.
  WriteFileBytes(root() / "more.rar", more);

  // The kit only looks; the updater then acts on the same folder.
  const std::vector<std::string> kit = KitWays(list);
  const std::vector<std::string> updater = UpdaterWays(server);
  EXPECT_EQ(kit, updater);
  EXPECT_EQ(updater, (std::vector<std::string>{"applied", "current", "fetch", "fetch", "resume",
                                               "received", "apply-again"}));
}

}  // namespace

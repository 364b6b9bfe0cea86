// A line whose content has a chunked copy, fetched from nginx: only the chunks the player lacks
// move, a first install moves the copy, and a copy that is missing, damaged or lying costs one
// fallback to the plain file, never a wrong byte in place. A list without the mark costs not
// one request more than before.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/mirrors.h"
#include "app/verified_record.h"
#include "chunk_copy_maker.h"
#include "chunks/chunked_fetch.h"
#include "download_fixture.h"
#include "list/list_chunks.h"
#include "nginx_server.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::DownloadTest;
using test_support::ReadFileBytes;
using test_support::WriteFileBytes;

class ChunksDownloadTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    old_ = Text(500 * 1024, 1) + Noise(200 * 1024, 2);
    now_ = old_;
    for (std::size_t at = 30 * 1024; at < now_.size(); at += 150 * 1024)
      now_.replace(at, 3000, Noise(3000, static_cast<unsigned>(at)));
    now_.insert(400 * 1024, Noise(40 * 1024, 3));
    digest_ = DigestOf(now_);
    copy_ = test_support::MakeChunkCopy(now_);
    Publish(site_.path());
    nginx_.emplace(site_.path(), nullptr,
                   "access_log " + (logs_.path() / "requests.log").string() + " connections;");
    app::SetAddressesForTesting(app::UpdateAddresses{nginx_->Url("/update/"), {}});
  }
  void TearDown() override {
    app::SetAddressesForTesting(std::nullopt);
    nginx_.reset();
    DownloadTest::TearDown();
  }

  static std::string Text(std::size_t size, unsigned seed) {
    std::string text;
    unsigned line = seed * 7919;
    while (text.size() < size) text += "line " + std::to_string(line++ % 100003) + " of the map\n";
    return text.substr(0, size);
  }

  void Publish(const fs::path& site) {
    WriteFileBytes(site / "update" / "patch" / "game.pak", now_);
    WriteFileBytes(site / "update" / chunks::IndexPath(digest_), copy_.indexBytes);
    WriteFileBytes(site / "update" / chunks::CopyPath(digest_), copy_.copyBytes);
  }

  // The line fetched, with or without the list's mark for its content.
  bool Fetch(bool marked = true) {
    if (marked) Form1->AddListLines(list::ChunksLine(digest_) + "\r\n");
    return Form1->DownloadAndUnpack(nginx_->Url("/update/patch/game.pak"), "game.pak", digest_);
  }

  // The requests nginx answered since the last look, as "<path> <status>".
  std::vector<std::string> Requests() {
    std::vector<std::string> requests;
    std::istringstream log(ReadFileBytes(logs_.path() / "requests.log"));
    std::string connection, reused, method, path, version, status;
    std::size_t n = 0;
    while (log >> connection >> reused >> method >> path >> version >> status) {
      if (n++ >= seen_) requests.push_back(path + " " + status);
    }
    seen_ = n;
    return requests;
  }

  std::string IndexRequest(const char* status) {
    return "/update/" + chunks::IndexPath(digest_) + " " + status;
  }

  const app::EntryReport& Report() { return Form1->LastEntryReport(); }

  std::string old_, now_;
  util::Sha256Digest digest_{};
  test_support::ChunkCopy copy_;
  test_support::TempFolder site_{"updater-site-"};
  test_support::TempFolder logs_{"updater-logs-"};
  std::optional<test_support::NginxServer> nginx_;
  std::size_t seen_ = 0;
};

TEST_F(ChunksDownloadTest, AChangedFileMovesOnlyItsChangedChunks) {
  WriteFileBytes(root() / "game.pak", old_);
  ASSERT_TRUE(Fetch()) << Report().chunksFallback << Report().detail;
  EXPECT_EQ(ReadFileBytes(root() / "game.pak"), now_);
  EXPECT_EQ(Report().way, "chunks");
  // 55 KiB of new noise in a file of 740 KiB: the chunks around it, the index and the
  // dictionary move, the rest is reused.
  EXPECT_GT(Report().reused, now_.size() - 160 * 1024);
  EXPECT_LT(Report().bytes, 150 * 1024u);
  const std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), IndexRequest("200"));
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(requests[i], "/update/" + chunks::CopyPath(digest_) + " 206");
  EXPECT_LE(requests.size(), 12u);
  // The gauge followed the new file, not the requests' bodies.
  EXPECT_EQ(Form1->Gauge2->MaxValue(), static_cast<int>(now_.size()));
  EXPECT_EQ(Form1->Gauge2->Progress(), static_cast<int>(now_.size()));
  EXPECT_TRUE(Beside(root(), "game.pak").empty());
  // Done now: the next run asks for nothing.
  EXPECT_TRUE(Fetch());
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ChunksDownloadTest, AFirstInstallMovesTheCompressedCopy) {
  ASSERT_TRUE(Fetch()) << Report().chunksFallback;
  EXPECT_EQ(ReadFileBytes(root() / "game.pak"), now_);
  EXPECT_EQ(Report().reused, 0u);
  EXPECT_EQ(Report().bytes, copy_.indexBytes.size() + copy_.copyBytes.size());
  EXPECT_EQ(Requests(), (std::vector<std::string>{
                            IndexRequest("200"), "/update/" + chunks::CopyPath(digest_) + " 206"}));
}

// What a broken run assembled stays in the part: the next start keeps its leading chunks and
// fetches only the rest.
TEST_F(ChunksDownloadTest, TheNextStartGoesOnFromWhatABrokenRunAssembled) {
  const fs::path part = os::PartName(root() / "game.pak", PartTag(digest_));
  WriteFileBytes(part, now_.substr(0, 300 * 1024) + "half a chunk");
  ASSERT_TRUE(Fetch()) << Report().chunksFallback;
  EXPECT_EQ(ReadFileBytes(root() / "game.pak"), now_);
  EXPECT_GT(Report().reused, 250 * 1024u);
  EXPECT_LT(Report().bytes, copy_.copyBytes.size());
  EXPECT_FALSE(fs::exists(part));
}

// Without copies on the server, or with copies that are damaged or lie, the line falls back to
// the plain file once; the player gets the right file, and the log says why.
TEST_F(ChunksDownloadTest, EachMissingOrDamagedCopyFallsBackOnceToThePlainFile) {
  const fs::path index = site_.path() / "update" / chunks::IndexPath(digest_);
  const fs::path copy = site_.path() / "update" / chunks::CopyPath(digest_);
  test_support::ChunkCopy lie = test_support::MakeChunkCopy(Text(300 * 1024, 9));
  lie.index.fileDigest = digest_;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string why;
    const char* indexStatus;
  };
  const std::vector<Case> cases = {
      {"a server without copies", [&] { fs::remove_all(site_.path() / "update" / "chunks"); },
       "index: HTTP 404", "404"},
      {"a cut index",
       [&] { WriteFileBytes(index, copy_.indexBytes.substr(0, copy_.indexBytes.size() / 2)); },
       "index: index damaged", "200"},
      {"another file's index",
       [&] { WriteFileBytes(index, test_support::MakeChunkCopy(old_).indexBytes); },
       "index: index of another file", "200"},
      {"a lying index",
       [&] {
         WriteFileBytes(index, chunks::WriteChunkIndex(lie.index));
         WriteFileBytes(copy, lie.copyBytes);
       },
       "the assembled file does not have the line's digest", "200"},
      {"damaged frames",
       [&] {
         std::string bytes = copy_.copyBytes;
         for (std::size_t at = copy_.index.dictionaryLength; at < bytes.size(); at += 501)
           bytes[at] ^= 0x21;
         WriteFileBytes(copy, bytes);
       },
       "copy: ", "200"},
      {"a copy cut short",
       [&] { WriteFileBytes(copy, copy_.copyBytes.substr(0, copy_.copyBytes.size() / 2)); },
       "copy: ", "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish(site_.path());
    c.change();
    fs::remove(root() / "game.pak");
    Requests();
    ASSERT_TRUE(Fetch()) << Report().detail;
    EXPECT_EQ(ReadFileBytes(root() / "game.pak"), now_);
    EXPECT_EQ(Report().chunksFallback.rfind(c.why, 0), 0u) << Report().chunksFallback;
    EXPECT_EQ(Report().way, "fetch");
    const std::vector<std::string> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), IndexRequest(c.indexStatus));
    EXPECT_EQ(requests.back(), "/update/patch/game.pak 200");
    EXPECT_TRUE(Beside(root(), "game.pak").empty());
  }
}

// The list's mark is what costs the index: a line whose content the list does not mark is
// fetched with its one request, as ever.
TEST_F(ChunksDownloadTest, AnUnmarkedLineCostsNoRequestForACopy) {
  WriteFileBytes(root() / "game.pak", old_);
  ASSERT_TRUE(Fetch(/*marked=*/false));
  EXPECT_EQ(ReadFileBytes(root() / "game.pak"), now_);
  EXPECT_EQ(Requests(), std::vector<std::string>{"/update/patch/game.pak 200"});
  EXPECT_TRUE(Report().chunksFallback.empty());
}

// A server no request reaches fails the line at once: the plain file would only wait for the
// same again. What the part holds stays for the next start.
TEST_F(ChunksDownloadTest, AServerThatCannotBeReachedFailsTheLineWithoutAPlainAttempt) {
  const std::string down = "http://127.0.0.1:1/update/";
  app::SetAddressesForTesting(app::UpdateAddresses{down, {}});
  WriteFileBytes(root() / "game.pak", old_);
  Form1->AddListLines(list::ChunksLine(digest_) + "\r\n");
  EXPECT_FALSE(Form1->DownloadAndUnpack(down + "patch/game.pak", "game.pak", digest_));
  EXPECT_EQ(Report().reason, app::FailureReason::Connection) << Report().detail;
  EXPECT_EQ(Report().way, "chunks");
  EXPECT_TRUE(Report().chunksFallback.empty());
  EXPECT_EQ(ReadFileBytes(root() / "game.pak"), old_);
  EXPECT_TRUE(Beside(root(), "game.pak").empty());
}

}  // namespace

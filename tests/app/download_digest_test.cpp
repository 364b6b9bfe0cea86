// Fetching one entry whose line names its digest: the body is checked as it arrives, a current
// file costs no request, a kept part is continued, and the record of verified files spares the
// next start reading what did not change.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/texts.h"
#include "app/transfer_speed.h"
#include "download_fixture.h"
#include "os/file_digest.h"
#include "os/hash_worker.h"
#include "os/part_hash_state.h"
#include "os/sibling_names.h"
#include "test_seam.h"
#include "update/entry_decision.h"
#include "util/sha256_text.h"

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

std::string Partial(const std::string& body, std::size_t from) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size() - from) +
         "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
         std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n\r\n" +
         body.substr(from);
}

// `text` with the first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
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

// A close while a kept part is read back stops the line as closed, asking nothing, and keeps the
// part for the next start.
TEST_F(DownloadTest, AClosingWhileAKeptPartIsReadStopsTheLine) {
  const std::string content = Noise(4 * 1024 * 1024, 10);
  const fs::path part = os::PartName(root() / "data.pak", PartTag(DigestOf(content)));
  WriteFileBytes(part, content.substr(0, content.size() - 1000));
  FixtureServer server({{Send(Ok(content))}});
  driver().OnPump = [&](int pump) {
    if (pump == 1) driver().PostCloseRequest(*Form1);
  };
  app().Run();
  EXPECT_FALSE(
      Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", DigestOf(content)));
  EXPECT_EQ(Form1->LastEntryReport().result, app::EntryReport::Outcome::Stopped);
  EXPECT_EQ(Form1->LastEntryReport().reason, app::FailureReason::Closed);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(fs::file_size(part), content.size() - 1000);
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
      // Answers to the range that are not the rest: the part goes, the file comes whole.
      {"another start",
       body.substr(0, half),
       {{Send(Partial(body, 1000))}, {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"another total",
       body.substr(0, half),
       {{Send(Replaced(Partial(body, half), "/200000\r\n", "/300000\r\n"))}, {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"no Content-Range",
       body.substr(0, half),
       {{Send(Replaced(Partial(body, half), "Content-Range:", "X-Range:"))}, {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"two Content-Ranges",
       body.substr(0, half),
       {{Send(Replaced(Partial(body, half), "\r\n\r\n",
                       "\r\nContent-Range: bytes 0-199999/200000\r\n\r\n"))},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"multipart",
       body.substr(0, half),
       {{Send("HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; "
              "boundary=B\r\nContent-Length: 4\r\n\r\n--B\n")},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"an error",
       body.substr(0, half),
       {{Send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"a redirect",
       body.substr(0, half),
       {{Send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"a compressed rest",
       body.substr(0, half),
       // Stored as it comes, its bytes are not the content's: the digest shows it.
       {{Send(Replaced(Partial(other, half), "\r\n\r\n", "\r\nContent-Encoding: gzip\r\n\r\n"))},
        {Send(Ok(body))}},
       true,
       {range.c_str(), ""}},
      {"refused, and the whole file fails too: nothing stays",
       body.substr(0, half),
       {{Send(Partial(body, 1000))},
        {Send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")}},
       false,
       {range.c_str(), ""}},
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
    if (c.ok || c.ranges.size() == 2) {
      EXPECT_TRUE(Beside(root(), "data.pak").empty());
    }
    // The log says why the part went.
    const bool refused =
        c.ranges.size() == 2 && std::string(c.name).find("not satisfiable") == std::string::npos;
    EXPECT_EQ(Form1->LastEntryReport().rangeRefused.empty(), !refused)
        << Form1->LastEntryReport().rangeRefused;
    fs::remove(part);
  }
}

// Whatever else has the name of the part (a second name of a file elsewhere holding the start
// of the content, a folder, a link, a FIFO) is never appended through nor waited on: it is
// cleared away, the file comes whole, and what lay elsewhere stays as it was.
TEST_F(DownloadTest, WhatElseHasThePartsNameIsClearedAndNeverWrittenThrough) {
  const std::string body = Noise(200000, 12);
  const util::Sha256Digest digest = DigestOf(body);
  const fs::path part = os::PartName(root() / "data.pak", util::Sha256Hex(digest).substr(0, 16));
  const fs::path outside = root() / "outside" / "victim";
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool posixOnly;
  };
  const std::vector<Case> cases = {
      {"a second name", [&] { fs::create_hard_link(outside, part); }, false},
      {"a folder", [&] { fs::create_directories(part / "inside"); }, false},
      {"a link", [&] { fs::create_symlink(outside, part); }, true},
#ifndef _WIN32
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(part.c_str(), 0600), 0); }, true},
#endif
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.posixOnly) continue;
#endif
    SCOPED_TRACE(c.name);
    WriteFileBytes(outside, body.substr(0, 80000));
    c.plant();
    FixtureServer server({{Send(Ok(body))}});
    EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest));
    EXPECT_EQ(ReadFileBytes(root() / "data.pak"), body);
    EXPECT_EQ(ReadFileBytes(outside), body.substr(0, 80000));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].find("Range:"), std::string::npos);
    std::error_code ignored;
    fs::remove_all(os::SiblingName(part, os::kMovedAsideEnding, 0), ignored);
    fs::remove(root() / "data.pak");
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

// A broken transfer of a large body leaves the hashing it reached beside the part; the next
// start goes on from that state, reading back only the few blocks it does not cover, and a
// state that no longer speaks for the part is ignored for a reading of the whole part.
TEST_F(DownloadTest, TheHashingOfABrokenTransferIsKeptBesideThePart) {
  const std::string body = Noise(3 << 20, 13);
  const std::size_t cut = (5 << 20) / 2;
  const std::string head =
      "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n";
  const util::Sha256Digest digest = DigestOf(body);
  const std::string tag = util::Sha256Hex(digest).substr(0, 16);
  const fs::path part = os::PartName(root() / "data.pak", tag);

  // How much of the part each start reads back: the point the reading starts from.
  class RecordingFolder : public update::FolderView {
   public:
    std::optional<fs::path> FileOf(const std::string& name) const override { return name; }
    fs::path Destination() const override { return {}; }
    std::optional<std::uint64_t> Read(const fs::path& path, os::Sha256Hasher& hasher,
                                      std::uint64_t from) override {
      froms.push_back(from);
      return os::HashFileInto(path, hasher, nullptr, from);
    }
    std::vector<std::uint64_t> froms;
  };
  const auto examine = [&](RecordingFolder& folder) {
    os::Sha256Hasher hasher;
    return update::ExaminePart(folder, part, fs::file_size(part), digest, hasher);
  };

  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "the part changed since" : "the part as it was left");
    FixtureServer server(
        {{Send(head + body.substr(0, cut)), Close()}, {Send(head + body.substr(0, cut)), Close()}});
    EXPECT_FALSE(Form1->DownloadAndUnpack(server.Url("/update/data.pak"), "data.pak", digest));
    const os::PartHashState state(part, digest);
    ASSERT_TRUE(fs::exists(state.path()));
    EXPECT_EQ(state.path(), os::PartHashName(root() / "data.pak", tag));
    std::optional<os::Sha256Hasher> kept = state.Load();
    ASSERT_TRUE(kept);
    EXPECT_GT(kept->Length(), os::kHashInlineBytes);
    EXPECT_LE(kept->Length(), fs::file_size(part));
    if (changed) {
      // Someone else's write to the part changes its stamp.
      const std::string held = ReadFileBytes(part);
      WriteFileBytes(part, held);
    }
    RecordingFolder folder;
    EXPECT_EQ(examine(folder), update::PartState::Prefix);
    const std::vector<std::uint64_t> fromState = {kept->Length()};
    EXPECT_EQ(folder.froms, changed ? std::vector<std::uint64_t>{0} : fromState);

    const std::size_t held = fs::file_size(part);
    FixtureServer rest({{Send(Partial(body, held))}});
    EXPECT_TRUE(Form1->DownloadAndUnpack(rest.Url("/update/data.pak"), "data.pak", digest));
    EXPECT_EQ(ReadFileBytes(root() / "data.pak"), body);
    EXPECT_TRUE(Beside(root(), "data.pak").empty()) << "the part and its state go";
    fs::remove(root() / "data.pak");
  }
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

// The record keeps the digest of each file an archive put in place: a file whose stamp is too
// close to the record, or ahead of it, to be trusted is read against it instead of the archive
// being fetched again; and a later line that writes one of the archive's files is no change.
TEST_F(DownloadTest, AnArchiveIsAppliedOnceEvenWhenItsFilesAreDatedAheadOrRewritten) {
  const fs::path source = root() / "archive-source";
  const std::string top = unpacked_.filename().string();
  fs::create_directories(source / top / "maps");
  WriteFileBytes(source / top / "maps" / "town.map", "town map v6\n");
  WriteFileBytes(source / top / "notes.txt", "notes of the archive\n");
  // Packed on a clock a day ahead; the other entry packed the moment before it is applied.
  fs::last_write_time(source / top / "maps" / "town.map",
                      fs::file_time_type::clock::now() + std::chrono::hours(24));
  ASSERT_TRUE(test_support::RunRar(source, "a -r ../maps.rar " + top));
  const std::string archive = ReadFileBytes(root() / "maps.rar");
  fs::remove_all(source);
  fs::remove(root() / "maps.rar");
  const util::Sha256Digest digest = DigestOf(archive);
  const std::string notes = "notes of their own line\n";
  const util::Sha256Digest notesDigest = DigestOf(notes);
  // The second line names the archive's notes.txt by its full path: the same file.
  const std::string notesName = (unpacked_ / "notes.txt").string();

  struct Case {
    const char* what;
    bool laterLine;  // a line after the archive delivers notes.txt
  };
  for (const Case c : {Case{"the archive alone", false}, Case{"then a line for one file", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(unpacked_);
    fs::remove(root() / "Didazuz" / "verified.dat");
    WriteList("1,maps.rar,maps.rar," + util::Sha256Field(digest) + "\r\n" +
              (c.laterLine
                   ? "1,notes.txt," + notesName + "," + util::Sha256Field(notesDigest) + "\r\n"
                   : std::string()));
    FixtureServer server({{Send(Ok(archive))}, {Send(Ok(notes))}});
    const auto start = [&] {
      Form1->Close();
      StartWindow();
      Form1->TimerUpFile->SetEnabled(false);
      EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/maps.rar"), "maps.rar", digest));
      if (c.laterLine) {
        EXPECT_TRUE(
            Form1->DownloadAndUnpack(server.Url("/update/notes.txt"), notesName, notesDigest));
      }
    };
    start();
    const std::size_t first = server.Requests().size();
    EXPECT_EQ(first, c.laterLine ? 2u : 1u);
    // The next start right after the first, and one more: nothing is fetched again.
    start();
    start();
    EXPECT_EQ(server.Requests().size(), first);
    EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v6\n");
    EXPECT_EQ(ReadFileBytes(unpacked_ / "notes.txt"),
              c.laterLine ? notes : "notes of the archive\n");
  }

  // A file changed behind the updater's back is still noticed: the archive comes again.
  WriteFileBytes(unpacked_ / "maps" / "town.map", "town map v7\n");
  WriteList("1,maps.rar,maps.rar," + util::Sha256Field(digest) + "\r\n");
  FixtureServer server({{Send(Ok(archive))}});
  Form1->Close();
  StartWindow();
  Form1->TimerUpFile->SetEnabled(false);
  EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/maps.rar"), "maps.rar", digest));
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(ReadFileBytes(unpacked_ / "maps" / "town.map"), "town map v6\n");
}

// The look at every file an applied archive put in place keeps the window answering, and a close
// meanwhile ends it: the line fails as closed, with no request and nothing changed.
TEST_F(DownloadTest, TheCheckOfAnAppliedArchiveAnswersAndStopsAtAClose) {
  // Files of an earlier day, as an operator's archive holds them: the record trusts their stamps.
  const fs::path source = root() / "archive-source";
  const std::string top = unpacked_.filename().string();
  for (int i = 0; i < 40; ++i) {
    const fs::path file = source / top / ("part" + std::to_string(i) + ".dat");
    WriteFileBytes(file, "new");
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(5));
  }
  ASSERT_TRUE(test_support::RunRar(source, "a -r ../made.rar " + top));
  const std::string archive = ReadFileBytes(root() / "made.rar");
  fs::remove_all(source);
  fs::remove(root() / "made.rar");
  const util::Sha256Digest digest = DigestOf(archive);
  WriteList("1,made.rar,made.rar," + util::Sha256Field(digest) + "\r\n");
  FixtureServer server({{Send(Ok(archive))}});
  const auto restart = [&] {
    Form1->Close();
    StartWindow();
    Form1->TimerUpFile->SetEnabled(false);
  };
  const auto apply = [&] {
    return Form1->DownloadAndUnpack(server.Url("/update/made.rar"), "made.rar", digest);
  };
  restart();
  ASSERT_TRUE(apply());

  // Each reading of the clock moves it on by 10 ms.
  static std::uint32_t clock = 0;
  test_support::TestSeam ticks(SetTickSourceForTesting, [] { return clock += 10; });
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed during the check" : "checked to the end");
    restart();
    int pumps = 0;
    driver().OnPump = [&](int) {
      if (++pumps == 2 && close) driver().PostCloseRequest(*Form1);
    };
    app().Run();
    EXPECT_EQ(apply(), !close);
    EXPECT_GE(pumps, close ? 2 : 4) << "the window was pumped during the check";
    EXPECT_EQ(app().Terminated(), close);
    EXPECT_EQ(server.Requests().size(), 1u) << "no request either way";
    EXPECT_EQ(ReadFileBytes(unpacked_ / "part39.dat"), "new");
  }
}

// A file the list retires goes aside at the next start when the updater placed it, but never
// while a line of the list still names it, under whatever spelling.
TEST_F(DownloadTest, ARetiredFileGoesAsideUnlessALineStillNamesIt) {
  const std::string content = "placed by the updater\n";
  const util::Sha256Digest digest = DigestOf(content);
  const std::string line = "1,x.dat,x.dat," + util::Sha256Field(digest) + "\r\n";
  FixtureServer server({{Send(Ok(content))}, {Send(Ok(content))}});
  const auto start = [&](const std::string& list) {
    WriteList(list);
    Form1->Close();
    StartWindow();  // the start sets retired files aside
    Form1->TimerUpFile->SetEnabled(false);
  };
  const auto place = [&] {
    start(line);
    EXPECT_TRUE(Form1->DownloadAndUnpack(server.Url("/update/x.dat"), "x.dat", digest));
  };
  place();
  start(";retired:x.dat\r\n");
  EXPECT_FALSE(fs::exists(root() / "x.dat"));
  EXPECT_EQ(ReadFileBytes(root() / "x.dat.updater-retired~"), content);

  fs::remove(root() / "x.dat.updater-retired~");
  place();
  start("1,x.dat,./x.dat," + util::Sha256Field(digest) + "\r\n;retired:x.dat\r\n");
  EXPECT_EQ(ReadFileBytes(root() / "x.dat"), content) << "./x.dat is the same file";
  EXPECT_FALSE(fs::exists(root() / "x.dat.updater-retired~"));
  EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace

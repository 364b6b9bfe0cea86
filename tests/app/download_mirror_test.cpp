// Lines whose bodies are checked are asked of the mirrors when the update address cannot be
// reached or answers 5xx; every other answer, and every line without a digest, stays with the
// one address.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/mirrors.h"
#include "download_fixture.h"
#include "short_timeouts.h"
#include "test_seam.h"

namespace {

using test_support::Close;
using test_support::DownloadTest;
using test_support::FixtureServer;
using test_support::IgnoreRequest;
using test_support::ReadFileBytes;
using test_support::Script;
using test_support::Send;
using test_support::WriteFileBytes;

std::string Status(const std::string& status) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: 5\r\n\r\nerror";
}

// The update address and two mirrors, each a scripted server (or a port nothing listens on).
struct Case {
  const char* name;
  std::optional<std::vector<Script>> first;  // nothing: the address cannot be reached
  std::vector<Script> mirror1;
  std::vector<Script> mirror2;
  bool digest;
  bool ok;
  int answeredBy;  // 0: the update address, 1 and 2: the mirrors, -1: none took it
};

class MirrorTest : public DownloadTest {
 protected:
  const std::string body_ = "the file's content";
  std::string Ok() const { return DownloadTest::Ok(body_); }
};

TEST_F(MirrorTest, ACheckedLineGoesToTheMirrorsOnlyWhenTheAddressFailsThem) {
  const std::string ok = Ok();
  const std::vector<Case> cases = {
      {"unreachable, the first mirror answers", std::nullopt, {{Send(ok)}}, {}, true, true, 1},
      {"503, then 500, then the second mirror",
       std::vector<Script>{{Send(Status("503 Busy"))}},
       {{Send(Status("500 Internal Server Error"))}},
       {{Send(ok)}},
       true,
       true,
       2},
      {"closed before an answer",
       std::vector<Script>{{IgnoreRequest(), Close()}},
       {{Send(ok)}},
       {},
       true,
       true,
       1},
      {"the address answers", std::vector<Script>{{Send(ok)}}, {}, {}, true, true, 0},
      // The address was reached and said no: a mirror would say the same, or worse.
      {"404", std::vector<Script>{{Send(Status("404 Not Found"))}}, {}, {}, true, false, -1},
      {"other content",
       std::vector<Script>{{Send(DownloadTest::Ok("something else"))}},
       {},
       {},
       true,
       false,
       -1},
      {"every address fails",
       std::nullopt,
       {{Send(Status("502 Bad Gateway"))}},
       {{Send(Status("503 Busy"))}},
       true,
       false,
       -1},
      // Nothing checks what a mirror would serve for a line without a digest.
      {"no digest, unreachable", std::nullopt, {}, {}, false, false, -1},
      {"no digest, 503", std::vector<Script>{{Send(Status("503 Busy"))}}, {}, {}, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test_support::ShortTimeouts shortTimeouts;
    std::optional<FixtureServer> first;
    if (c.first) first.emplace(*c.first);
    FixtureServer mirror1(c.mirror1);
    FixtureServer mirror2(c.mirror2);
    const std::string base =
        first ? first->Url("/update/")
              : "http://127.0.0.1:" + std::to_string(test_support::UnusedPort()) + "/update/";
    const std::vector<std::string> mirrors = {mirror1.Url("/mirror/"), mirror2.Url("/update/")};
    const test_support::TestSeam<std::optional<app::UpdateAddresses>> addresses(
        app::SetAddressesForTesting, app::UpdateAddresses{base, mirrors});
    WriteFileBytes(root() / "f.dat", "the earlier file\n");

    const std::optional<util::Sha256Digest> digest =
        c.digest ? std::optional(DigestOf(body_)) : std::nullopt;
    EXPECT_EQ(Form1->DownloadAndUnpack(base + "patch/f.dat", "f.dat", digest), c.ok);
    EXPECT_EQ(ReadFileBytes(root() / "f.dat"), c.ok ? body_ : "the earlier file\n");
    const std::string address = Form1->LastEntryReport().address;
    if (c.answeredBy >= 0) {
      EXPECT_EQ(address, c.answeredBy == 0 ? "" : mirrors[c.answeredBy - 1]);
    }
    // The same path below each mirror.
    for (const FixtureServer* mirror : {&mirror1, &mirror2}) {
      for (const std::string& request : mirror->Requests())
        EXPECT_EQ(request.substr(0, request.find(" HTTP/")),
                  mirror == &mirror1 ? "GET /mirror/patch/f.dat" : "GET /update/patch/f.dat");
    }
    if (!c.digest) {
      EXPECT_TRUE(mirror1.Requests().empty());
      EXPECT_TRUE(mirror2.Requests().empty());
    }
  }
}

// The address the first line could not reach is asked last by the lines after it, until it
// answers again; one that answered 5xx stays first.
TEST_F(MirrorTest, AnAddressThatCouldNotBeReachedIsAskedLastForTheRestOfTheRun) {
  const std::string ok = Ok();
  FixtureServer first({{IgnoreRequest(), Close()}, {Send(ok)}});
  FixtureServer mirror({{Send(ok)}, {Send(Status("503 Busy"))}});
  const test_support::TestSeam<std::optional<app::UpdateAddresses>> addresses(
      app::SetAddressesForTesting,
      app::UpdateAddresses{first.Url("/update/"), {mirror.Url("/update/")}});
  const util::Sha256Digest digest = DigestOf(body_);
  std::vector<std::string> answered;
  for (const char* name : {"a.dat", "b.dat"}) {
    EXPECT_TRUE(Form1->DownloadAndUnpack(first.Url("/update/") + name, name, digest)) << name;
    answered.push_back(Form1->LastEntryReport().address);
  }
  // b.dat: the mirror first (503), then the update address again, which now answers.
  EXPECT_EQ(answered, (std::vector<std::string>{mirror.Url("/update/"), ""}));
  ASSERT_EQ(mirror.Requests().size(), 2u);
  EXPECT_EQ(first.Requests().size(), 1u);  // the first connection read no request
}

}  // namespace

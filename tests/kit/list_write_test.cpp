// How the kit writes a list: one line per local name, content paths that never change, and the
// list with its server copy as one step that a kill cannot leave half made.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/content_path.h"
#include "kit/list_commit.h"
#include "kit/list_file.h"
#include "kit/list_gate.h"
#include "temp_folder.h"
#include "util/sha256_text.h"

namespace {

namespace fs = std::filesystem;

// Sixty-four copies of one digit, the length of a SHA-256 digest in hex; another digit gives
// another digest.
std::string Hex(char digit) { return std::string(64, digit); }

TEST(KitListLines, AnAddedLineTakesThePlaceOfEveryLineOfItsLocalName) {
  const std::string existing =
      "; list\r\n"
      "1,list/UpFileList.txt,Didazuz/UpFileList.txt\r\n"
      "1,a/news.txt,news.txt,sha256:" +
      Hex('a') +
      "\n"
      "1,m,maps.rar\r\n"
      "2,b/news.txt,.\\NEWS.TXT,sha256:" +
      Hex('b') +
      "\r"                 // one file on Windows
      "2,d/x,data/x.pak";  // no line end
  std::vector<kit::DroppedLine> dropped;
  const std::string text = kit::ListWithLines(
      existing, {"3,c/news.txt,news.txt,sha256:" + Hex('c'), "3,y,data\\x.pak"}, dropped);
  // The added lines go to the end in the order given, not into the places of the dropped ones, and
  // end in CR LF.
  EXPECT_EQ(text,
            "; list\r\n"
            "1,list/UpFileList.txt,Didazuz/UpFileList.txt\r\n"
            "1,m,maps.rar\r\n"
            "3,c/news.txt,news.txt,sha256:" +
                Hex('c') +
                "\r\n"
                "3,y,data\\x.pak\r\n");
  ASSERT_EQ(dropped.size(), 3u);
  EXPECT_EQ(dropped[0].number, 3u);
  EXPECT_EQ(dropped[1].number, 5u);
  EXPECT_EQ(dropped[2].text, "2,d/x,data/x.pak");

  dropped.clear();
  EXPECT_EQ(kit::ListWithLines("", {"1,a,a"}, dropped), "1,a,a\r\n");
  EXPECT_TRUE(dropped.empty());
}

TEST(KitContentPath, APathCarriesItsContentsDigest) {
  util::Sha256Digest digest{};
  // Bytes 0 and 7 are the two ends of the tag: eight bytes make sixteen hex digits, ab first and
  // 01 last.
  digest[0] = 0xAB;
  digest[7] = 0x01;
  EXPECT_EQ(kit::ContentTag(digest), "ab00000000000001");
  EXPECT_EQ(kit::ContentPath("patch/2", "data/a.pak", digest),
            "patch/2/ab00000000000001/data/a.pak");
  EXPECT_EQ(kit::ContentPath("", "a.pak", digest), "ab00000000000001/a.pak");
  EXPECT_TRUE(kit::IsContentPath("patch/ab00000000000001/a.pak", digest));
  EXPECT_TRUE(kit::IsContentPath("ab00000000000001/data/%E5%85%AC.txt", digest));
  util::Sha256Digest other = digest;
  other[31] = 1;  // beyond the tag: the same folder, as the whole digest is checked elsewhere
  EXPECT_TRUE(kit::IsContentPath("ab00000000000001/a.pak", other));
  // Byte 1 lies inside the tag, which becomes ab01000000000001 and no longer matches the folder.
  other[1] = 1;
  EXPECT_FALSE(kit::IsContentPath("ab00000000000001/a.pak", other));
  // No tag folder, a tag with no file after it, and a folder of seventeen digits.
  for (const char* path : {"patch/a.pak", "x/ab00000000000001", "ab000000000000011/a.pak"})
    EXPECT_FALSE(kit::IsContentPath(path, digest)) << path;
}

// Every moment a kill can stop CommitList at, and what the kit's next command then finds.
TEST(KitListCommit, AKillAtAnyStepLeavesTheOldOrTheNewListAndCopy) {
  test_support::TempFolder folder("kit-commit-");
  const fs::path list = folder.path() / "release" / "UpFileList.txt";
  const fs::path copy = folder.path() / "site" / "list" / "UpFileList.txt";
  // Nothing here has made release or site/list, so this first commit has to create both folders as
  // well.
  kit::CommitList(list, "old\r\n", copy);
  EXPECT_EQ(test_support::ReadFileBytes(list), "old\r\n");
  EXPECT_EQ(test_support::ReadFileBytes(copy), "old\r\n");

  // The flags follow the order of a commit: pending copy, pending list, then the list's move,
  // which decides the outcome. Before it the old pair comes back; after it the copy is brought up
  // to the list.
  struct Stop {
    const char* when;
    bool copyWritten, listWritten, listMoved;
    const char* expected;
  };
  const Stop stops[] = {
      {"while the server's copy is written", false, false, false, "old\r\n"},
      {"after the server's copy, before the list", true, false, false, "old\r\n"},
      {"after both, before the list's move", true, true, false, "old\r\n"},
      {"after the list's move", true, false, true, "new\r\n"},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.when);
    kit::CommitList(list, "old\r\n", copy);
    // A pending file cut by the kill, or whole.
    test_support::WriteFileBytes(kit::PendingName(copy), stop.copyWritten ? "new\r\n" : "ne");
    if (stop.listWritten) test_support::WriteFileBytes(kit::PendingName(list), "new\r\n");
    if (stop.listMoved) test_support::WriteFileBytes(list, "new\r\n");
    // True when the commit was carried forward. The second and fourth stops leave the same pending
    // files, so the list's own bytes have to tell them apart.
    EXPECT_EQ(kit::FinishInterruptedCommit(list, copy), stop.listMoved);
    EXPECT_EQ(test_support::ReadFileBytes(list), stop.expected);
    EXPECT_EQ(test_support::ReadFileBytes(copy), stop.expected);
    EXPECT_FALSE(fs::exists(kit::PendingName(copy)));
    EXPECT_FALSE(fs::exists(kit::PendingName(list)));
  }
}

TEST(KitListCommit, OneCommandAtATimeWritesAList) {
  test_support::TempFolder folder("kit-lock-");
  const fs::path list = folder.path() / "release" / "UpFileList.txt";
  {
    const kit::ListWriteLock first(list);
    EXPECT_THROW(kit::ListWriteLock second(list), std::runtime_error);
  }
  // is_empty throws for a missing folder, so this also shows that the lock made the folder and
  // removed its own file.
  EXPECT_TRUE(fs::is_empty(list.parent_path())) << "the lock goes with its command";
  // The += works on a copy of the path, so list itself is unchanged. A leftover file without a
  // holder must not count as a lock.
  test_support::WriteFileBytes(fs::path(list) += ".kit-lock~", "");  // left by a kill
  EXPECT_NO_THROW(kit::ListWriteLock again(list));
}

TEST(KitListGate, ListsPlayersWouldMisreadAreNotSigned) {
  const std::string base = "http://updates.example.com/game/";
  const std::string sound =
      "1,list/UpFileList.txt,Didazuz/UpFileList.txt\r\n1,a,a.txt,sha256:" + Hex('a') + "\r\n";
  EXPECT_TRUE(kit::ReasonsNotToSign(sound, base).empty());
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" + sound,
       "line 1: the list starts with a byte-order mark"},
      {"UTF-8", sound + "1,b,公告.txt\r\n", "line 3: the list is UTF-8, not GBK"},
      {"a broken list line", "1,list/,Didazuz/UpFileList.txt\r\n", "line 1: the path ends in"},
      {"two digests for one name", sound + "2,b,A.TXT,sha256:" + Hex('b') + "\r\n",
       "line 3: line 2 names this local name with another digest"},
      {"a digest the updater skips", "1,a,a.txt,sha256:abc\r\n",
       "line 1: the sha256 is not a fourth field"},
      {"a name Windows cannot create", "1,a,data/aux.txt\r\n", "line 1: the local name's part"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> reasons = kit::ReasonsNotToSign(c.text, base);
    // A text may give several reasons; joined, the expected one is found wherever it stands.
    std::string joined;
    for (const std::string& reason : reasons) joined += reason + " | ";
    EXPECT_NE(joined.find(c.reason), std::string::npos) << c.what << ": " << joined;
  }
}

}  // namespace

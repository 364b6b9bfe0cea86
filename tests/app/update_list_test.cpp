/*
 * Checks how the bytes of an update list become the window's list lines and the entries behind
 * them: which lines count, how they are split, where long texts are cut and when a digest is
 * taken. The tests pass a whole file to Read, which writes it, starts the window and pairs each
 * shown line with its entry in list order. The entry pointers are the list box's own objects, so
 * they are used before the fixture is torn down.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/update_entry.h"
#include "app/update_settings.h"
#include "game_folder.h"
#include "list/update_list.h"
#include "util/sha256_text.h"

namespace {

using test_support::GameFolderTest;

// One input line and what it should give. The fields after accepted are compared only for accepted
// lines, so a rejected one needs just its text and false.
struct Line {
  std::string text;
  bool accepted;
  int version = 0;
  std::string path = {};
  std::string localName = {};
  std::string listLine = {};
};

class UpdateListTest : public GameFolderTest {
 protected:
  // The entries the window made of a list file, as (list line, entry) pairs.
  std::vector<std::pair<std::string, const TUpdateEntry*>> Read(const std::string& bytes) {
    // The list must be on disk first: the window fills its list box from it while starting.
    WriteList(bytes);
    TForm1& form = StartWindow();
    std::vector<std::pair<std::string, const TUpdateEntry*>> result;
    for (int i = 0; i < form.ListBox_ServerList->Count(); ++i) {
      result.emplace_back(form.ListBox_ServerList->Line(i),
                          static_cast<const TUpdateEntry*>(form.ListBox_ServerList->Object(i)));
    }
    return result;
  }
};

// The names a list retires: only whole ";retired:" lines, each name once, and never one that a
// line of the same list still fetches.
TEST_F(UpdateListTest, EachKindOfLine) {
  // A line needs three non-empty fields, so "7,a,,," with two is rejected. A semicolon makes a
  // comment only as the very first byte: " ;7,a,b" is an entry, and its version text, not being a
  // number, gives 0.
  const std::vector<Line> lines = {
      {"7,patch/map.rar,map.rar", true, 7, "patch/map.rar", "map.rar", "map.rar(7)"},
      {";7,patch/map.rar,map.rar", false},
      {" ;7,a,b", true, 0, "a", "b", "b(0)"},
      {"7,,a,,b", true, 7, "a", "b", "b(7)"},
      {",,7,a,b", true, 7, "a", "b", "b(7)"},
      {"7,a", false},
      {"7,a,,,", false},
      {"7,a,b,c", true, 7, "a", "b", "b(7)"},
      {"7x,a,b", true, 0, "a", "b", "b(0)"},
      {"-2,a,b", true, -2, "a", "b", "b(-2)"},
      {"7, a, b", true, 7, " a", " b", " b(7)"},
      {"0x10,/lead,c:\\games\\x.dat", true, 16, "/lead", "c:\\games\\x.dat",
       "c:\\games\\x.dat(16)"},
      // A line of 20479 bytes or more yields no field; one of 20478 is still read.
      {"1,a," + std::string(20479 - 4, 'n'), false},
      {"2,a," + std::string(20478 - 4, 'n'), true, 2, "a", std::string(250, 'n'),
       std::string(250, 'n') + "(2)"},
  };
  std::string file;
  for (const Line& line : lines) file += line.text + "\r\n";

  const auto entries = Read(file);
  // Moves on only for accepted lines, so a line wrongly dropped or let in shifts the later pairs
  // or upsets the final count.
  std::size_t next = 0;
  for (const Line& line : lines) {
    if (!line.accepted) continue;
    SCOPED_TRACE(line.text.substr(0, 40));
    ASSERT_LT(next, entries.size());
    const auto& [listLine, entry] = entries[next++];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(listLine, line.listLine);
    EXPECT_EQ(entry->Version, line.version);
    EXPECT_EQ(std::string(entry->Url()), std::string(UpdateBaseUrl) + line.path);
    EXPECT_EQ(std::string(entry->LocalName()), line.localName);
  }
  EXPECT_EQ(next, entries.size());
}

TEST_F(UpdateListTest, LineEndsGiveTheSameEntries) {
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(end == "\r\n" ? "CR LF" : end == "\n" ? "LF" : "CR");
    const auto entries = Read("1,a,x" + end + end + ";c" + end + "2,b,y" + end + "3,c,z");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "x(1)");
    EXPECT_EQ(entries[1].first, "y(2)");
    EXPECT_EQ(entries[2].first, "z(3)");
    // The framework calls SetUp and TearDown once per test, so each pass renews the fixture
    // itself; the last SetUp leaves one for the framework to tear down.
    TearDown();
    SetUp();
  }
}

TEST_F(UpdateListTest, NulEndsTheList) {
  // The lengths 12 and 10 are given because a plain literal would end at the NUL. The second line
  // has no line end before the NUL and still counts.
  const auto entries = Read(std::string("1,a,x\r\n2,b,y", 12) + std::string("\0\r\n3,c,z\r\n", 10));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].first, "y(2)");
}

TEST_F(UpdateListTest, LongNamesAreCutTo250Bytes) {
  const std::string longName(300, 'n');
  const std::string longPath(300, 'p');
  const auto entries = Read("4," + longPath + "," + longName + "\r\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second->LocalName(), longName.substr(0, 250));
  EXPECT_EQ(entries[0].first, longName.substr(0, 250) + "(4)");
  // The base address counts toward the 250 bytes, so fewer than 250 bytes of the path remain.
  EXPECT_EQ(entries[0].second->Url().size(), 250u);
  EXPECT_EQ(entries[0].second->Url(), (std::string(UpdateBaseUrl) + longPath).substr(0, 250));
}

TEST_F(UpdateListTest, GbkNamesStayBytes) {
  // 地图.rar in GBK; a 250-byte cut inside a double-byte character keeps the lead byte alone.
  const std::string map = "\xB5\xD8\xCD\xBC.rar";
  // 249 + 2 = 251 bytes, so the cut drops just the last one.
  const std::string cut = std::string(249, 'a') + "\xB5\xD8";
  const auto entries = Read("9,patch/" + map + "," + map + "\r\n9,x," + cut + "\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, map + "(9)");
  EXPECT_EQ(entries[0].second->Url(), std::string(UpdateBaseUrl) + "patch/" + map);
  EXPECT_EQ(entries[1].second->LocalName(), std::string(249, 'a') + "\xB5");
}

TEST_F(UpdateListTest, OrderAndDuplicatesAreKept) {
  // The higher version comes first, so sorting by version would fail here as merging by name
  // would.
  const auto entries = Read("5,b,same\r\n3,a,same\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "same(5)");
  EXPECT_EQ(entries[1].first, "same(3)");
}

TEST_F(UpdateListTest, AFourthFieldMayNameTheSha256) {
  const std::string digits = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = digits;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string line;
    bool hashed;
  };
  const std::vector<Case> cases = {
      {"1,a,x,sha256:" + digits, true},
      {"1,a,x,sha256:" + upper, true},
      {"1,a,x,,sha256:" + digits, true},  // empty fields are skipped, as between the others
      {"1,a,x,sha256:" + digits + ",later text", true},
      {"1,a,x,sha256:" + digits.substr(2), false},
      {"1,a,x,note,sha256:" + digits, false},  // only the fourth field counts
      {"1,a,x,md5:" + digits, false},
      {"1,a,x", false},
  };
  std::string file;
  for (const Case& c : cases) file += c.line + "\r\n";
  const auto entries = Read(file);
  // A fourth field that gives no digest does not reject its line, so entry i belongs to case i.
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    // The window's line and the entry's texts do not change with a hash.
    EXPECT_EQ(entries[i].first, "x(1)");
    EXPECT_EQ(entries[i].second->LocalName(), "x");
    EXPECT_EQ(entries[i].second->Url(), std::string(UpdateBaseUrl) + "a");
    ASSERT_EQ(entries[i].second->Sha256.has_value(), cases[i].hashed);
    if (cases[i].hashed) {
      // Compared with the lower-case digits even for the upper-case line: both spellings must give
      // the same digest.
      EXPECT_EQ(util::Sha256Hex(*entries[i].second->Sha256), digits);
    }
  }
}

}  // namespace

// The walk of an archive's block chain, over archives made by `rar` (RAR 5) and by the format's
// description (RAR 4, which `rar` no longer writes, checked against the real library): whole
// archives reach their end block, and every cut, every byte after the end and every damaged
// header is found. Then the extractor over cut archives: nothing of them is applied.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rar4_maker.h"
#include "rar_fixture.h"
#include "unrar/archive_chain.h"

namespace {

using unrar::ArchiveChain;
using unrar::WalkArchiveChain;
using Outcome = ArchiveChain::Outcome;
using Lines = std::vector<std::string>;

const FileTree kTree = {{"a.txt", "the first file\n"},
                        {"sub/b.txt", "the second file, in a folder\n"},
                        {"new.txt", "a file the player does not have yet\n"}};

// Every shorter prefix of a whole archive is refused: cut inside the marker, it is no archive
// the library opens; cut anywhere after it (between blocks, inside a header, inside the data),
// it is broken. Bytes after the end block are refused too.
void ExpectEveryCutRefused(const std::string& whole, std::size_t markerSize) {
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const ArchiveChain chain = WalkArchiveChain(std::string_view(whole).substr(0, size));
    ASSERT_EQ(chain.result, size < markerSize ? Outcome::NotRar : Outcome::Broken)
        << "cut after " << size << " of " << whole.size() << " bytes";
  }
  for (const std::string& tail : {std::string(1, '\0'), std::string("garbage after the end")}) {
    const ArchiveChain chain = WalkArchiveChain(whole + tail);
    EXPECT_EQ(chain.result, Outcome::Broken);
    EXPECT_EQ(chain.fault, "bytes after the end-of-archive block");
    EXPECT_EQ(chain.offset, whole.size());
  }
}

class ArchiveChainTest : public RarTest {
 protected:
  std::string MakeRar(const FileTree& tree, const std::string& switches) {
    fs::remove_all(Root() / "src");
    fs::remove(Root() / "made.rar");
    WriteTree(Root() / "src", tree);
    Rar(Root() / "src", "a -r " + switches + " ../made.rar *");
    return ReadFileBytes(Root() / "made.rar");
  }
};

TEST_F(ArchiveChainTest, ArchivesMadeByRarReachTheirEndAndEveryCutIsFound) {
  WriteFileBytes(Root() / "comment.txt", "a comment\n");
  for (const std::string switches :
       {"-m0", "-m5 -s", "-rr10%", "-z../comment.txt", "-qo+", "-htb", "-ma5 -m3 -tsm4"}) {
    SCOPED_TRACE(switches);
    const std::string whole = MakeRar(kTree, switches);
    const ArchiveChain chain = WalkArchiveChain(whole);
    ASSERT_EQ(chain.result, Outcome::Complete) << chain.FaultText();
    EXPECT_EQ(chain.format, 5);
    EXPECT_GE(chain.blocks, 5u);  // main, three entries, end
    ExpectEveryCutRefused(whole, 8);

    // A header byte changed: its checksum no longer holds.
    std::string damaged = whole;
    damaged[8 + 4 + 1 + 1] ^= 0x01;  // the main header's flags
    const ArchiveChain broken = WalkArchiveChain(damaged);
    EXPECT_EQ(broken.result, Outcome::Broken);
    EXPECT_EQ(broken.fault, "a block header fails its checksum");
    EXPECT_EQ(broken.offset, 8u);
  }
}

TEST_F(ArchiveChainTest, VolumesEncryptedHeadersAndOtherFiles) {
  std::mt19937 random(21);
  std::string noise(50000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  MakeRar({{"noise.bin", noise}}, "-m0 -v20k");
  EXPECT_EQ(unrar::WalkArchiveFile(Root() / "made.part1.rar").result, Outcome::MoreVolumes);
  EXPECT_EQ(unrar::WalkArchiveFile(Root() / "made.part3.rar").result, Outcome::Complete);
  const std::string first = ReadFileBytes(Root() / "made.part1.rar");
  EXPECT_EQ(WalkArchiveChain(first.substr(0, first.size() / 2)).result, Outcome::Broken);

  EXPECT_EQ(WalkArchiveChain(MakeRar(kTree, "-hpsecret")).result, Outcome::HeadersEncrypted);
  // -p alone encrypts the data, not the headers: the chain is walked as any other.
  EXPECT_EQ(WalkArchiveChain(MakeRar(kTree, "-psecret")).result, Outcome::Complete);

  // Behind a stub of a self-extracting archive, as far into the file as the library looks.
  const std::string whole = MakeRar(kTree, "-m0");
  const ArchiveChain behindStub = WalkArchiveChain(std::string(5000, 'M') + whole);
  EXPECT_EQ(behindStub.result, Outcome::Complete);
  EXPECT_EQ(behindStub.start, 5000u);

  struct Other {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  const Other others[] = {
      {"empty", "", Outcome::NotRar},
      {"text", "This is a text file, not an archive.\n", Outcome::NotRar},
      {"a later format's marker", std::string("Rar!\x1A\x07\x02\x00", 8) + "more", Outcome::NotRar},
      {"RAR 1.4", std::string("RE~^\x07\x00\x00", 7) + std::string(20, '\0'), Outcome::Broken},
      {"a marker only", std::string("Rar!\x1A\x07\x01\x00", 8), Outcome::Broken},
      {"no such file", "", Outcome::Broken},
  };
  for (const Other& other : others) {
    SCOPED_TRACE(other.name);
    const fs::path file = Root() / "other.rar";
    fs::remove(file);
    if (std::string(other.name) != "no such file") WriteFileBytes(file, other.bytes);
    EXPECT_EQ(unrar::WalkArchiveFile(file).result, other.outcome);
  }
}

// A file is read a window at a time: a walk of the file finds what a walk of its bytes finds,
// whether a header lies inside a window, across the edge of one or beyond the file's end.
TEST_F(ArchiveChainTest, AFileWalksAsItsBytesDoAtEveryWindowEdge) {
  std::mt19937 random(7);
  FileTree tree;
  for (int i = 0; i < 300; ++i) {
    std::string content(700 + random() % 900, '\0');
    for (char& c : content) c = static_cast<char>(random());
    tree["f" + std::to_string(i) + ".bin"] = content;
  }
  const std::string whole = MakeRar(tree, "-m0");
  ASSERT_GT(whole.size(), 4u * 65536);
  std::vector<std::size_t> sizes = {whole.size()};
  for (std::size_t edge = 65536; edge < whole.size(); edge += 65536) {
    for (std::size_t near = edge - 40; near < edge + 40; ++near) sizes.push_back(near);
  }
  for (std::size_t size = 1000; size < whole.size(); size += 4999) sizes.push_back(size);
  const fs::path file = Root() / "cut.rar";
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("the first " + std::to_string(size) + " bytes");
    WriteFileBytes(file, whole.substr(0, size));
    const ArchiveChain fromBytes = WalkArchiveChain(std::string_view(whole).substr(0, size));
    const ArchiveChain fromFile = unrar::WalkArchiveFile(file);
    ASSERT_EQ(fromFile.result, fromBytes.result);
    EXPECT_EQ(fromFile.blocks, fromBytes.blocks);
    EXPECT_EQ(fromFile.offset, fromBytes.offset);
    EXPECT_EQ(fromFile.fault, fromBytes.fault);
  }
  EXPECT_EQ(unrar::WalkArchiveFile(file).result, Outcome::Broken);
  WriteFileBytes(file, whole);
  const ArchiveChain complete = unrar::WalkArchiveFile(file);
  EXPECT_EQ(complete.result, Outcome::Complete);
  EXPECT_EQ(complete.blocks, 302u);  // main, the entries, end
}

// The archives `rar` no longer makes: the library unpacks them, and the walk holds for them as
// for the newer format.
TEST_F(ArchiveChainTest, Rar4ArchivesUnpackWithTheLibraryAndEveryCutIsFound) {
  const std::vector<rar4::Entry> entries = {{"a.txt", "the first file\n"},
                                            {"sub\\b.txt", "the second file, in a folder\n"},
                                            {"new.txt", std::string(3000, 'n')}};
  const std::string whole = rar4::Make(entries);
  WriteFileBytes(Root() / "old.rar", whole);
  EXPECT_EQ(Extract(Root() / "old.rar", Root() / "out").lines,
            (Lines{"opening", "opened", "closed"}));
  EXPECT_EQ(ReadFileBytes(Root() / "out/a.txt"), "the first file\n");
  EXPECT_EQ(ReadFileBytes(Root() / "out/sub/b.txt"), "the second file, in a folder\n");
  EXPECT_EQ(ReadFileBytes(Root() / "out/new.txt"), std::string(3000, 'n'));

  const ArchiveChain chain = WalkArchiveChain(whole);
  ASSERT_EQ(chain.result, Outcome::Complete) << chain.FaultText();
  EXPECT_EQ(chain.format, 4);
  EXPECT_EQ(chain.blocks, 5u);
  ExpectEveryCutRefused(whole, 7);

  std::string damaged = whole;
  damaged[7 + 7 + 6 + 7 + 26] ^= 0x01;  // the first entry's name
  EXPECT_EQ(WalkArchiveChain(damaged).fault, "a block header fails its checksum");

  EXPECT_EQ(WalkArchiveChain(rar4::Make(entries, {true, false})).result, Outcome::MoreVolumes);
  EXPECT_EQ(WalkArchiveChain(rar4::Make(entries, {false, true})).result, Outcome::HeadersEncrypted);
}

// The case that was applied in part: the archive cut at an entry's end (or anywhere else) and
// served whole as far as its length goes. Nothing of it lands; the old files stay as they were.
TEST_F(ArchiveChainTest, TheExtractorAppliesNothingOfACutArchive) {
  for (const bool rar5 : {true, false}) {
    SCOPED_TRACE(rar5 ? "RAR 5" : "RAR 4");
    const std::string whole = rar5 ? MakeRar(kTree, "-m0")
                                   : rar4::Make({{"a.txt", kTree.at("a.txt")},
                                                 {"sub\\b.txt", kTree.at("sub/b.txt")},
                                                 {"new.txt", kTree.at("new.txt")}});
    // Every block boundary, and a few offsets inside blocks.
    std::vector<std::size_t> cuts;
    for (std::size_t size = 1; size < whole.size(); ++size) {
      if (WalkArchiveChain(std::string_view(whole).substr(0, size)).fault ==
          "no end-of-archive block")
        cuts.push_back(size);
    }
    ASSERT_GE(cuts.size(), 5u);  // after the marker, the main header and each entry at least
    std::mt19937 random(rar5 ? 5 : 4);
    const std::size_t marker = rar5 ? 8 : 7;  // a shorter file is no archive to the library
    for (int i = 0; i < 5; ++i) cuts.push_back(marker + random() % (whole.size() - marker));

    const fs::path out = Root() / "game";
    for (const std::size_t size : cuts) {
      SCOPED_TRACE("cut after " + std::to_string(size) + " of " + std::to_string(whole.size()));
      fs::remove_all(out);
      WriteFileBytes(out / "a.txt", "old a\n");
      WriteFileBytes(out / "sub/b.txt", "old b\n");
      WriteFileBytes(Root() / "cut.rar", whole.substr(0, size));
      const Lines lines = Extract(Root() / "cut.rar", out).lines;
      EXPECT_EQ(lines, (Lines{"error 12 Archive incompl\xE8te ou endommag\xE9"
                              "e"}));
      EXPECT_EQ(ReadFileBytes(out / "a.txt"), "old a\n");
      EXPECT_EQ(ReadFileBytes(out / "sub/b.txt"), "old b\n");
      EXPECT_FALSE(fs::exists(out / "new.txt"));
    }
    WriteFileBytes(Root() / "whole.rar", whole);
    EXPECT_EQ(Extract(Root() / "whole.rar", out).lines, (Lines{"opening", "opened", "closed"}));
    for (const auto& [name, content] : kTree) EXPECT_EQ(ReadFileBytes(out / name), content);
  }
}

}  // namespace

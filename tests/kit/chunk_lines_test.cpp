/*
 * Checks how a list's ";chunks:" marks are brought in line with the sha256 digests its entries
 * name, and which server files such a list then refers to. Each case gives a list and the digests
 * newly added, and compares the whole resulting text, so line ends and the order of lines count
 * too. The digests come from hashing one-letter strings, which is enough to get distinct,
 * well-formed values.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/chunk_publish.h"
#include "kit/server_copy.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

namespace {

TEST(ChunksLines, OnePerDigestAnEntryNamesAndNoneForTheRest) {
  const util::Sha256Digest a = os::Sha256Of("a"), b = os::Sha256Of("b"), c = os::Sha256Of("c");
  const std::string hexA = util::Sha256Hex(a), hexB = util::Sha256Hex(b), hexC = util::Sha256Hex(c);
  const std::string entryA = "1,x/a.pak,a.pak,sha256:" + hexA + "\r\n";
  const std::string entryB = "2,x/b.pak,b.pak,sha256:" + hexB + "\r\n";
  struct Case {
    const char* what;
    std::string text;
    std::set<util::Sha256Digest> added;
    std::string expected;
  };
  // An added digest gets a mark only if an entry names it: with a and b added to a list that holds
  // only entryB, just b's mark appears. The comment that resembles a mark has 63 hex digits, one
  // short of a digest, so it is kept as an ordinary comment.
  const Case cases[] = {
      {"a new mark goes at the end", entryA, {a}, entryA + ";chunks:" + hexA + "\r\n"},
      {"a mark stays where it stands",
       ";chunks:" + hexA + "\r\n" + entryA,
       {a},
       ";chunks:" + hexA + "\r\n" + entryA},
      {"a second mark of a digest goes",
       ";chunks:" + hexA + "\r\n" + entryA + ";chunks:" + hexA,
       {},
       ";chunks:" + hexA + "\r\n" + entryA},
      {"a mark no entry's digest needs goes", entryA + ";chunks:" + hexC + "\r\n", {}, entryA},
      {"nor is one added for it", entryB, {a, b}, entryB + ";chunks:" + hexB + "\r\n"},
      {"a comment like a mark stays",
       entryA + ";chunks:" + hexA.substr(1) + "\r\n",
       {},
       entryA + ";chunks:" + hexA.substr(1) + "\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kit::WithChunksLines(c.text, c.added), c.expected) << c.what;

  // The copies a list names are files of the server's copy like the entries' own.
  const auto named = kit::FilesNamedBy(entryA + ";chunks:" + hexA + "\r\n");
  // One mark names two files, the .idx and the .zst, listed after the entry's own path.
  EXPECT_EQ(named, (std::vector<std::string>{"x/a.pak", "chunks/" + hexA + ".idx",
                                             "chunks/" + hexA + ".zst"}));
}

}  // namespace

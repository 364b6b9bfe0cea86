// The update list's own rules, from its text alone: the retired names and chunked contents it
// names, the count of its lines, and whether a fetched list may take the running one's place.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "list/list_chunks.h"
#include "list/list_renewal.h"
#include "list/list_retired.h"
#include "list/update_list.h"
#include "util/hex.h"
#include "util/sha256_text.h"

namespace {

std::string Crlf(std::vector<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An Ed25519 key pair made for the test.
class TestKey {
 public:
  // Each object gets a fresh random pair, so two TestKeys stand for two signers; the deleter frees
  // it through OpenSSL.
  TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
  list::ListKey Public() const {
    list::ListKey raw{};
    // Goes in as the room in raw and comes back as the bytes written.
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
    return raw;
  }
  // `body` followed by its signature line.
  std::string Signed(const std::string& body) const { return body + Line(body) + "\r\n"; }
  std::string Line(const std::string& body) const {
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The null digest is needed: Ed25519 hashes inside the signature scheme and accepts no
    // separate digest. OpenSSL also signs with it in one call, not piece by piece.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(context.get(), signature, &size,
                   reinterpret_cast<const unsigned char*>(body.data()), body.size());
    // The 13-character prefix and 64 signature bytes as 128 hex digits make 141 characters,
    // without a line end.
    return ";sig:ed25519:" + util::HexOf(signature, size);
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

TEST(FetchedListRules, SignatureVersionsAndShape) {
  const TestKey key, other;
  // The highest version here is 5. A fetched list reaching 6 or 5 may replace it; one whose
  // highest is 4 would be a step back.
  const std::string running = Crlf({"5,list/l.txt,Didazuz/UpFileList.txt", "5,a,a.dat"});
  const std::string next = Crlf({"5,list/l.txt,Didazuz/UpFileList.txt", "5,a,a.dat", "6,b,b.dat"});
  const std::string signedNext = key.Signed(next);
  std::string oneByte = signedNext;
  // The body comes first in the signed text, so an offset found in next fits there too; b.dat
  // becomes c.dat and the length stays.
  oneByte[next.find("b.dat")] = 'c';
  std::string upper = key.Line(next);
  // Raises the prefix as well, so the case using it drops 13 characters and puts a lower-case
  // prefix back. The cast keeps toupper within its defined range.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* what;
    std::string fetched;
    bool keyed;
    std::string refusal;  // a part of the reason; "" when the list is taken
  };
  // Cutting the signature line to 100 characters leaves 87 of 128 digits. The garbage case gives
  // its length, 11, because a zero byte would otherwise end the string early.
  const std::vector<Case> cases = {
      {"signed by the key", signedNext, true, ""},
      {"hex digits in upper case", next + ";sig:ed25519:" + upper.substr(13) + "\r\n", true, ""},
      {"no line end after the signature", next + key.Line(next), true, ""},
      {"the same highest version", key.Signed(Crlf({"5,a,a.dat"})), true, ""},
      {"unsigned", next, true, "not signed"},
      {"truncated signature", next + key.Line(next).substr(0, 100) + "\r\n", true,
       "128 hex digits"},
      {"not hex", next + ";sig:ed25519:" + std::string(128, 'g') + "\r\n", true, "128 hex digits"},
      {"another key's signature", other.Signed(next), true, "does not match"},
      {"a signature over other bytes", next + key.Line(running) + "\r\n", true, "does not match"},
      {"one byte changed after signing", oneByte, true, "does not match"},
      {"line ends changed after signing",
       "5,list/l.txt,Didazuz/UpFileList.txt\n5,a,a.dat\n6,b,b.dat\n" + key.Line(next) + "\n", true,
       "does not match"},
      {"two signature lines", next + key.Line(next) + "\r\n" + key.Line(next) + "\r\n", true,
       "more than one"},
      {"a line after the signature", signedNext + ";a comment\r\n", true, "not its last line"},
      {"an empty line after the signature", signedNext + "\r\n", true, "not its last line"},
      {"an older list, correctly signed", key.Signed(Crlf({"4,a,a.dat"})), true,
       "back to version 4"},
      {"signed, without an entry line", key.Signed(Crlf({";nothing"})), true, "no entry line"},
      {"empty", "", true, "not signed"},
      {"empty, no key", "", false, "no entry line"},
      {"unsigned, no key", next, false, ""},
      {"another key's signature, no key", other.Signed(next), false, ""},
      {"an older list, no key", Crlf({"4,a,a.dat"}), false, "back to version 4"},
      {"binary garbage, no key", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), false,
       "no entry line"},
      {"one byte over 64 MiB", std::string(list::kMaxListBytes + 1, ';'), false, "64 MiB"},
  };
  for (const Case& c : cases) {
    // Without a key the signature is not checked, so even another signer's list is taken, while
    // the size, entry-line and version rules still hold.
    const auto refusal = list::RefusalOfFetchedList(
        c.fetched, running, c.keyed ? std::optional<list::ListKey>(key.Public()) : std::nullopt);
    if (c.refusal.empty()) {
      // The message is built only when the check fails, so *refusal is read only when there is a
      // reason.
      EXPECT_FALSE(refusal) << c.what << ": " << *refusal;
    } else {
      ASSERT_TRUE(refusal) << c.what << ": taken";
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << c.what << ": " << *refusal;
    }
  }
}

TEST(FetchedListRules, KeyText) {
  EXPECT_TRUE(list::ListKeyFromHex(std::string(64, 'A')));
  // 62 digits are still whole bytes, 31 of them, but a key needs 32.
  EXPECT_FALSE(list::ListKeyFromHex(std::string(62, 'a')));
  EXPECT_FALSE(list::ListKeyFromHex(std::string(64, 'x')));
  EXPECT_FALSE(list::ListKeyFromHex(""));
}

TEST(RetiredNamesTest, OnlyNamesNoLineFetches) {
  // back.dat is retired before the line that fetches it, so the whole text must be read before a
  // name counts. The indented, upper-case and empty directives name nothing.
  const std::string list =
      ";retired:old.dat\r\n ;retired:blank.dat\r\n;retired:\r\n"
      ";RETIRED:case.dat\r\n;retired:\xBE\xC9.dat\n;retired:back.dat\r"
      "1,back.dat,back.dat\r\n;retired:old.dat\r\n;retired:" +
      std::string(300, 'n') + "\r\n";
  // Sorted by byte value, old.dat once although it is named twice, and the 300-letter name cut to
  // 250.
  EXPECT_EQ(list::RetiredNames(list),
            (std::vector<std::string>{std::string(250, 'n'), "old.dat", "\xBE\xC9.dat"}));
  EXPECT_EQ(list::RetiredLine("\xBE\xC9.dat"), ";retired:\xBE\xC9.dat");
}

// The contents a list says have copies: only whole ";chunks:" lines of 64 lower-case hex
// digits; any other spelling is a comment that costs no request.
TEST(ChunkedDigestsTest, OnlyExactDirectives) {
  const std::string a(64, 'a');
  const std::string digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // The near misses are a leading blank, capitals in the word or the digits, 65 digits, 63 digits,
  // a trailing blank, and a digest in an entry line. The digest of a's appears twice and is kept
  // once.
  const std::string list = ";chunks:" + a + "\r\n ;chunks:" + digits + "\r\n;CHUNKS:" + digits +
                           "\n;chunks:" + std::string(64, 'A') + "\r;chunks:" + digits + "0\r\n" +
                           ";chunks:" + digits.substr(1) + "\r\n1,x,x,sha256:" + digits +
                           "\r\n;chunks:" + digits + " \r\n;chunks:" + a + "\r\n;chunks:" + digits +
                           "\n";
  util::Sha256Digest first{};
  first.fill(0xAA);
  const auto second = util::ParseSha256Field("sha256:" + digits);
  ASSERT_TRUE(second);
  EXPECT_EQ(list::ChunkedDigestsOf(list), (std::set<util::Sha256Digest>{first, *second}));
  EXPECT_EQ(list::ChunksLine(*second), ";chunks:" + digits);
  EXPECT_TRUE(list::ChunkedDigestsOf("1,a,b,sha256:" + digits + "\r\n").empty());
}

// The run log's count of lines is taken without reading the lines' fields; it must still be
// the number of lines the reading visits, of every kind.
TEST(ListLines, TheCountIsTheNumberOfLinesRead) {
  struct Case {
    std::string text;
    std::size_t lines;
  };
  // A lone CR ends a line, so LF then CR closes c and then an empty fourth line. A zero byte ends
  // the reading, which leaves one line of the 15-byte text. Its literal is split because \0
  // followed by 2 would be read as one octal escape.
  const Case cases[] = {
      {"", 0},
      {"1,a,x", 1},
      {"1,a,x\r\n", 1},
      {"\r\n", 1},
      {"1,a,x\r\n;c\r\n\r\n2,b", 4},
      {"a\rb\nc\n\r", 4},
      {std::string("1,a,x\r\n\0"
                   "2,b,y\r\n",
                   15),
       1},
      {std::string("\0\r\n", 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t visited = 0;
    list::ForEachListLine(c.text, "", [&](const list::ListLine&) { ++visited; });
    EXPECT_EQ(visited, c.lines);
    EXPECT_EQ(list::CountListLines(c.text), c.lines);
  }
}

}  // namespace

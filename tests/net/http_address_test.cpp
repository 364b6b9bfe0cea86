#include <gtest/gtest.h>

#include "net/http_address.h"
#include "net/http_client.h"

namespace net {
namespace {

struct GoodAddress {
  const char* url;
  bool secure;
  const char* host;
  std::uint16_t port;
  const char* hostHeader;
  const char* target;
  const char* path;
};

TEST(HttpAddress, SplitsHostPortAndEncodedTarget) {
  const GoodAddress cases[] = {
      {"http://example.com/a/b.txt", false, "example.com", 80, "example.com", "/a/b.txt",
       "/a/b.txt"},
      {"http://127.0.0.1:8080/update/x.rar?v=2", false, "127.0.0.1", 8080, "127.0.0.1:8080",
       "/update/x.rar?v=2", "/update/x.rar"},
      // An explicit port 80 is the default and stays out of the Host header.
      {"HTTP://Host.Example:80/", false, "Host.Example", 80, "Host.Example", "/", "/"},
      {"http://[::1]:81/a", false, "::1", 81, "[::1]:81", "/a", "/a"},
      // GBK bytes and spaces are encoded byte by byte.
      {"http://h/\xB8\xFC\xD0\xC2 a.txt", false, "h", 80, "h", "/%B8%FC%D0%C2%20a.txt",
       "/%B8%FC%D0%C2%20a.txt"},
      // '%' and the reserved characters are left alone, so encoded text is not encoded twice.
      {"http://h/a%20b/c;d=e@f!$&'()*+,:[]", false, "h", 80, "h", "/a%20b/c;d=e@f!$&'()*+,:[]",
       "/a%20b/c;d=e@f!$&'()*+,:[]"},
      {"http://h/a\tb\x7F\"<>\\^`{|}", false, "h", 80, "h", "/a%09b%7F%22%3C%3E%5C%5E%60%7B%7C%7D",
       "/a%09b%7F%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"http://h/page?q=1#part", false, "h", 80, "h", "/page?q=1", "/page"},
  };
  for (const GoodAddress& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpAddress a = ParseHttpAddress(c.url);
    EXPECT_EQ(a.secure, c.secure);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.hostHeader, c.hostHeader);
    EXPECT_EQ(a.target, c.target);
    EXPECT_EQ(a.path, c.path);
  }
}

TEST(HttpAddress, RejectsWhatIsNotHttpOrHttpsHostPortPath) {
  const char* const cases[] = {
      "",
      "ftp://h/a",
      "https:/h/a",
      "https://h",
      "https://:443/a",
      "httpss://h/a",
      "http//h/a",
      "h/a",
      "http://",
      "http://h",
      "http:///a",
      "http://h:/a",
      "http://h:0/a",
      "http://h:65536/a",
      "http://h:123456/a",
      "http://h:8x/a",
      "http://user@h/a",
      "http://h a/b",
      "http://[::1/a",
      "http://[::1]x/a",
      "http://\xB8\xFC/a",
  };
  for (const char* url : cases) {
    SCOPED_TRACE(url);
    EXPECT_THROW(ParseHttpAddress(url), HttpError);
  }
}

}  // namespace
}  // namespace net

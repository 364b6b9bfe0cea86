#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/cookie_date.h"
#include "net/cookie_jar.h"

namespace net {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

struct SetCookie {
  std::string header;
  const char* host;
  const char* path;
  bool overTls = false;  // the response came over https
};

struct JarCase {
  const char* name;
  std::vector<SetCookie> stored;
  const char* host;
  const char* path;
  std::string expected;    // the Cookie header sent
  std::int64_t later = 0;  // seconds after storing that the request is made
  bool overTls = false;    // the request goes over https
};

TEST(CookieJar, StoresAndMatchesAsBrowsersDo) {
  const JarCase cases[] = {
      {"host-only, same host in any case",
       {{"a=1", "example.com", "/x"}},
       "EXAMPLE.com",
       "/",
       "a=1"},
      {"host-only, not to a subdomain", {{"a=1", "example.com", "/"}}, "www.example.com", "/", ""},
      {"host-only, not to another host", {{"a=1", "127.0.0.1", "/"}}, "localhost", "/", ""},
      {"Domain reaches subdomains",
       {{"a=1; Domain=.example.com", "www.example.com", "/"}},
       "img.example.com",
       "/",
       "a=1"},
      {"Domain reaches the domain itself",
       {{"a=1; Domain=example.com", "www.example.com", "/"}},
       "example.com",
       "/",
       "a=1"},
      {"Domain matches on label boundaries only",
       {{"a=1; Domain=example.com", "example.com", "/"}},
       "badexample.com",
       "/",
       ""},
      {"Domain outside the setting host is refused",
       {{"a=1; Domain=other.com", "www.example.com", "/"}},
       "other.com",
       "/",
       ""},
      {"Domain never widens an IP address",
       {{"a=1; Domain=0.0.1", "127.0.0.1", "/"}},
       "127.0.0.1",
       "/",
       ""},
      {"Path matches its own path", {{"a=1; Path=/docs", "h", "/"}}, "h", "/docs", "a=1"},
      {"Path matches below it", {{"a=1; Path=/docs", "h", "/"}}, "h", "/docs/x", "a=1"},
      {"Path matches whole segments only", {{"a=1; Path=/docs", "h", "/"}}, "h", "/docsx", ""},
      {"Path does not match above it", {{"a=1; Path=/docs/", "h", "/"}}, "h", "/docs", ""},
      {"default path is the request's folder",
       {{"a=1", "h", "/dir/file.txt"}},
       "h",
       "/dir/other",
       "a=1"},
      {"default path excludes other folders", {{"a=1", "h", "/dir/file.txt"}}, "h", "/else", ""},
      {"Max-Age=0 deletes the stored cookie",
       {{"a=1", "h", "/"}, {"a=2; Max-Age=0", "h", "/"}},
       "h",
       "/",
       ""},
      {"Expires in the past deletes the stored cookie",
       {{"a=1", "h", "/"}, {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "h", "/"}},
       "h",
       "/",
       ""},
      {"Max-Age wins over Expires",
       {{"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=100", "h", "/"}},
       "h",
       "/",
       "a=1"},
      {"Max-Age runs out", {{"a=1; Max-Age=10", "h", "/"}}, "h", "/", "", 11},
      {"Expires in the future keeps it",
       {{"a=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "h", "/"}},
       "h",
       "/",
       "a=1",
       86400},
      {"same name, domain and path replaces, in the earlier one's place",
       {{"a=1", "h", "/"}, {"b=2", "h", "/"}, {"a=3", "h", "/"}},
       "h",
       "/",
       "a=3; b=2"},
      {"the same name on another path is another cookie",
       {{"a=1; Path=/", "h", "/"}, {"a=2; Path=/docs", "h", "/"}},
       "h",
       "/docs",
       "a=2; a=1"},
      {"name and value of 4096 bytes are kept",
       {{"n=" + std::string(4095, 'v'), "h", "/"}},
       "h",
       "/",
       "n=" + std::string(4095, 'v')},
      {"a larger cookie is ignored and replaces nothing",
       {{"n=1", "h", "/"}, {"n=" + std::string(4096, 'v'), "h", "/"}},
       "h",
       "/",
       "n=1"},
      {"longer path first, then older first",
       {{"b=1; Path=/", "h", "/"}, {"a=2; Path=/docs", "h", "/"}, {"c=3; Path=/", "h", "/"}},
       "h",
       "/docs/x",
       "a=2; b=1; c=3"},
      {"a Secure cookie from a plain response is not kept",
       {{"a=1; Secure", "h", "/"}},
       "h",
       "/",
       "",
       0,
       true},
      {"a Secure cookie from https goes back over https",
       {{"a=1; Secure", "h", "/", true}, {"b=2", "h", "/", true}},
       "h",
       "/",
       "a=1; b=2",
       0,
       true},
      {"a Secure cookie from https never goes over http",
       {{"a=1; Secure", "h", "/", true}, {"b=2", "h", "/", true}},
       "h",
       "/",
       "b=2"},
      {"a pair without '=' is ignored", {{"junk; Path=/", "h", "/"}}, "h", "/", ""},
      {"a control byte anywhere ignores the cookie",
       {{"a=1\x01", "h", "/"}, {"b=2; Path=/\x7F", "h", "/"}, {"c=\t3", "h", "/"}},
       "h",
       "/",
       "c=3"},
      {"attribute names in any case, spaces trimmed",
       {{" a = 1 ; PATH=/p ; max-AGE=50", "h", "/"}},
       "h",
       "/p",
       "a=1"},
  };
  for (const JarCase& c : cases) {
    SCOPED_TRACE(c.name);
    CookieJar jar;
    for (const SetCookie& s : c.stored) jar.Store(s.header, s.host, s.path, kNow, s.overTls);
    EXPECT_EQ(jar.HeaderFor(c.host, c.path, kNow + c.later, c.overTls), c.expected);
  }
}

std::string Numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

TEST(CookieJar, KeepsAtMostFiftyPerDomainAndDropsTheLeastRecentlyUsed) {
  CookieJar jar;
  jar.Store("sid=1; Path=/login", "h", "/", kNow);
  for (int i = 1; i < 50; ++i) jar.Store(Numbered("c", i) + "=1; Path=/files", "h", "/", kNow);
  // Sending sid counts as its use: c1 is now the one used the longest time ago.
  EXPECT_EQ(jar.HeaderFor("h", "/login", kNow), "sid=1");
  jar.Store("late=1; Path=/login", "h", "/", kNow);
  EXPECT_EQ(jar.size(), 50u);
  EXPECT_EQ(jar.HeaderFor("h", "/login", kNow), "sid=1; late=1");
  EXPECT_EQ(jar.HeaderFor("h", "/files", kNow).rfind("c2=1; c3=1; ", 0), 0u);

  // A flood from one host keeps the last 50; another host's cookies are not touched.
  jar.Store("other=1", "elsewhere", "/", kNow);
  for (int i = 0; i < 250; ++i) jar.Store(Numbered("flood", i) + "=x", "h", "/", kNow);
  EXPECT_EQ(jar.size(), 51u);
  const std::string flooded = jar.HeaderFor("h", "/", kNow);
  EXPECT_EQ(flooded.rfind("flood200=x; ", 0), 0u) << flooded;
  EXPECT_NE(flooded.find("; flood249=x"), std::string::npos);
  EXPECT_EQ(jar.HeaderFor("elsewhere", "/", kNow), "other=1");
}

TEST(CookieJar, KeepsAtMostThreeThousandInAll) {
  CookieJar jar;
  for (int host = 0; host < 61; ++host) {
    for (int i = 0; i < 50; ++i) jar.Store(Numbered("c", i) + "=1", Numbered("h", host), "/", kNow);
  }
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(jar.HeaderFor("h0", "/", kNow), "") << "the oldest host's cookies went first";
  EXPECT_NE(jar.HeaderFor("h1", "/", kNow), "");
  EXPECT_NE(jar.HeaderFor("h60", "/", kNow), "");
}

TEST(CookieJar, RemovesExpiredCookies) {
  CookieJar jar;
  for (int i = 0; i < 50; ++i) jar.Store(Numbered("s", i) + "=1; Max-Age=10", "h", "/", kNow);
  jar.Store("kept=1", "h", "/", kNow + 20);
  EXPECT_EQ(jar.size(), 1u) << "expired cookies neither stay nor push out a fresh one";
  EXPECT_EQ(jar.HeaderFor("h", "/", kNow + 20), "kept=1");
}

// nginx refuses a request whose header line exceeds 8 KiB, so three cookies of nearly 4 KiB
// would fail every later request of the run.
TEST(CookieJar, KeepsTheCookieHeaderWithinWhatServersAccept) {
  CookieJar jar;
  for (const char* name : {"a", "b", "c"}) {
    jar.Store(std::string(name) + "=" + std::string(3900, 'v'), "h", "/", kNow);
  }
  jar.Store("small=1", "h", "/", kNow);
  const std::string header = jar.HeaderFor("h", "/", kNow);
  EXPECT_LE(header.size(), CookieJar::kMaxHeaderBytes);
  EXPECT_EQ(header, "a=" + std::string(3900, 'v') + "; b=" + std::string(3900, 'v') + "; small=1");
  EXPECT_EQ(jar.size(), 4u) << "a cookie left out of the header stays stored";
}

TEST(CookieDate, ReadsTheFormsServersSend) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Sat, 03-feb-01 04:05:06 GMT", 981173106},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 29 Feb 2012 23:59:59 GMT", 1330559999},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Tue, 29 Feb 2011 00:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sat, 06 Nov 1600 08:49:37 GMT", std::nullopt},
      {"06 Nov 08:49:37", std::nullopt},
      {"not a date", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseCookieDate(text), expected);
  }
}

}  // namespace
}  // namespace net

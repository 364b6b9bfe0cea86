#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "net/cookie_date.h"
#include "net/cookie_jar.h"

namespace net {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

struct SetCookie {
  const char* header;
  const char* host;
  const char* path;
  bool overTls = false;  // the response came over https
};

struct JarCase {
  const char* name;
  std::vector<SetCookie> stored;
  const char* host;
  const char* path;
  const char* expected;    // the Cookie header sent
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
      {"same name, domain and path replaces",
       {{"a=1", "h", "/"}, {"a=2", "h", "/"}},
       "h",
       "/",
       "a=2"},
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

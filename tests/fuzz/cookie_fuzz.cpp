// Set-Cookie values and their dates as a hostile server may send them. The input is lines:
// the request path, then one Set-Cookie value per line; the first byte moves the clock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/cookie_date.h"
#include "net/cookie_jar.h"
#include "net/set_cookie.h"

namespace {

// 1601-01-01 and 9999-12-31 23:59:59, the widest dates a cookie may carry.
constexpr std::int64_t kFirstDate = -11644473600;
constexpr std::int64_t kLastDate = 253402300799;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int64_t now = 1'700'000'000 + std::int64_t{data[0]} * 10'000'000;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto nextLine = [&rest] {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
  };
  const std::string path(nextLine());
  const char* const hosts[] = {"www.example.com", "example.com", "127.0.0.1"};

  net::CookieJar jar;
  for (int i = 0; !rest.empty(); ++i) {
    const std::string_view value = nextLine();
    if (const auto date = net::ParseCookieDate(value)) {
      FUZZ_CHECK(*date >= kFirstDate && *date <= kLastDate);
    }
    const char* host = hosts[i % 3];
    if (const auto cookie = net::ParseSetCookie(value, host, path, now)) {
      FUZZ_CHECK(!cookie->name.empty());
      FUZZ_CHECK(cookie->name.size() + cookie->value.size() <= net::kMaxCookieBytes);
      FUZZ_CHECK(!cookie->path.empty() && cookie->path.front() == '/');
      FUZZ_CHECK(net::DomainMatches(host, cookie->domain));
      FUZZ_CHECK(!cookie->hostOnly || cookie->domain == host);
      jar.Insert(*cookie, now);
    }
    FUZZ_CHECK(jar.size() <= net::CookieJar::kMaxCookies);
  }
  for (const char* host : hosts) {
    for (const std::string& requestPath : {path, std::string("/"), std::string("/update/a.rar")}) {
      const std::string header = jar.HeaderFor(host, requestPath, now);
      FUZZ_CHECK(header.size() <= net::CookieJar::kMaxHeaderBytes);
      // What a server set goes back inside one request header: no control byte may end it or
      // start another.
      for (unsigned char c : header) FUZZ_CHECK(c == '\t' || (c >= 0x20 && c != 0x7F));
    }
  }
  return 0;
}

// Reading one Set-Cookie header value into the cookie it sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The most a cookie's name and value may hold together; a larger cookie is ignored whole, as
// browsers do.
inline constexpr std::size_t kMaxCookieBytes = 4096;

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // lower case, without a leading dot
  std::string path;
  bool hostOnly = true;  // no Domain attribute: goes back to the setting host only
  bool persistent = false;
  bool secure = false;      // sent over https only
  std::int64_t expiry = 0;  // when persistent; seconds since 1970 (UTC)
};

// The cookie that `setCookie`, received from `host` for the request path `path`, sets, by the
// parsing rules of RFC 6265 section 5.2 and the storage steps of 5.3 that need no store:
// Max-Age wins over Expires, a Domain must cover the host (never an IP address), and a Path
// that is missing or does not start with "/" becomes the request's folder. nullopt when the
// header is to be ignored: a control byte other than a tab anywhere in it (as RFC 6265bis
// asks), no "=" in its first pair, an empty name, a name and value longer than kMaxCookieBytes
// together, or a Domain outside the host. An expiry at or before `now`
// stays in the result: it deletes a stored cookie of the same name, domain and path.
std::optional<Cookie> ParseSetCookie(std::string_view setCookie, std::string_view host,
                                     std::string_view path, std::int64_t now);

// RFC 6265 5.1.3: the host is the domain, or a name below it that is not an IP address. Both
// in lower case.
bool DomainMatches(const std::string& host, const std::string& domain);

}  // namespace net

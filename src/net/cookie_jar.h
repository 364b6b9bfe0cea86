// The cookies a client has been given, kept for its life and offered back as browsers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/set_cookie.h"

namespace net {

// Follows the storage and matching rules of RFC 6265: a cookie without Domain goes back only to
// the host that set it; one with Domain to that domain and its subdomains, if the setting host
// lies within it; Path matches by whole segments; Max-Age, then Expires, end it. A cookie with
// the same name, domain and path replaces the stored one (keeping its place in the order), and
// one that has expired deletes it. Expired cookies are removed; the store keeps at most
// kMaxCookiesPerDomain for one domain and kMaxCookies in all, dropping those set or sent the
// longest time ago first. A Secure cookie is taken only from an https response and sent only
// with https requests. Times are seconds since 1970 (UTC), passed in so that tests can fix them.
class CookieJar {
 public:
  static constexpr std::size_t kMaxCookiesPerDomain = 50;
  static constexpr std::size_t kMaxCookies = 3000;
  // Servers refuse request header lines beyond 8 KiB (nginx and Apache by default), and one
  // refused request would fail every later fetch of the run. Cookies that would make the
  // Cookie header longer than this are left out of it (not out of the store).
  static constexpr std::size_t kMaxHeaderBytes = 8000;

  // Takes one Set-Cookie header value of a response to `host` for the request path `path`;
  // `overTls` when the response came over https.
  void Store(std::string_view setCookie, std::string_view host, std::string_view path,
             std::int64_t now, bool overTls = false);

  // Puts a cookie read by ParseSetCookie into the store.
  void Insert(Cookie cookie, std::int64_t now);

  // The value of the Cookie header for a request (over https when `overTls`), or "" when no
  // stored cookie matches. The cookies sent count as used.
  std::string HeaderFor(std::string_view host, std::string_view path, std::int64_t now,
                        bool overTls = false);

  std::size_t size() const { return cookies_.size(); }

 private:
  struct Stored {
    Cookie cookie;
    std::uint64_t creation = 0;  // orders cookies of equal path length in the header
    std::uint64_t lastUse = 0;   // the oldest use is dropped first
  };

  void RemoveExpired(std::int64_t now);
  // Drops the least recently used cookie among those `within` accepts while more than `limit`
  // of them are stored.
  template <typename Within>
  void Evict(std::size_t limit, Within within);

  std::vector<Stored> cookies_;
  std::uint64_t clock_ = 0;  // counts stores and uses, for the two orders above
};

}  // namespace net

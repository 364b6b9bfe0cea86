// The cookies a client has been given, kept for its life and offered back as browsers do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Follows the storage and matching rules of RFC 6265: a cookie without Domain goes back only to
// the host that set it; one with Domain to that domain and its subdomains, if the setting host
// lies within it; Path matches by whole segments; Max-Age, then Expires, end it, and a cookie
// set with an expiry in the past deletes the stored one of the same name, domain and path.
// A Secure cookie is taken only from an https response and sent only with https requests.
// Times are seconds since 1970 (UTC), passed in so that tests can fix them.
class CookieJar {
 public:
  // Takes one Set-Cookie header value of a response to `host` for the request path `path`;
  // `overTls` when the response came over https.
  void Store(std::string_view setCookie, std::string_view host, std::string_view path,
             std::int64_t now, bool overTls = false);

  // The value of the Cookie header for a request (over https when `overTls`), or "" when no
  // stored cookie matches.
  std::string HeaderFor(std::string_view host, std::string_view path, std::int64_t now,
                        bool overTls = false) const;

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, without a leading dot
    std::string path;
    bool hostOnly = true;
    bool persistent = false;
    bool secure = false;      // sent over https only
    std::int64_t expiry = 0;  // when persistent
    std::uint64_t creation = 0;
  };

  std::vector<Cookie> cookies_;
  std::uint64_t nextCreation_ = 0;
};

}  // namespace net

#include "net/cookie_jar.h"

#include <algorithm>

#include "util/ascii.h"

namespace net {
namespace {

bool PathMatches(std::string_view requestPath, const std::string& cookiePath) {
  if (!requestPath.starts_with(cookiePath)) return false;
  return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
         requestPath[cookiePath.size()] == '/';
}

bool Expired(const Cookie& cookie, std::int64_t now) {
  return cookie.persistent && cookie.expiry <= now;
}

}  // namespace

void CookieJar::Store(std::string_view setCookie, std::string_view host, std::string_view path,
                      std::int64_t now, bool overTls) {
  auto cookie = ParseSetCookie(setCookie, host, path, now);
  // A plain response cannot set a cookie meant for https only (RFC 6265bis 5.7).
  if (!cookie || (cookie->secure && !overTls)) return;
  Insert(std::move(*cookie), now);
}

void CookieJar::Insert(Cookie cookie, std::int64_t now) {
  RemoveExpired(now);
  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Stored& s) {
    return s.cookie.name == cookie.name && s.cookie.domain == cookie.domain &&
           s.cookie.path == cookie.path;
  });
  if (same != cookies_.end()) {
    if (Expired(cookie, now)) {
      cookies_.erase(same);
    } else {
      same->cookie = std::move(cookie);
      same->lastUse = ++clock_;
    }
    return;
  }
  if (Expired(cookie, now)) return;

  const std::string domain = cookie.domain;
  const std::uint64_t stamp = ++clock_;
  cookies_.push_back({std::move(cookie), stamp, stamp});
  Evict(kMaxCookiesPerDomain, [&](const Stored& s) { return s.cookie.domain == domain; });
  Evict(kMaxCookies, [](const Stored&) { return true; });
}

void CookieJar::RemoveExpired(std::int64_t now) {
  std::erase_if(cookies_, [now](const Stored& s) { return Expired(s.cookie, now); });
}

template <typename Within>
void CookieJar::Evict(std::size_t limit, Within within) {
  auto count = static_cast<std::size_t>(std::count_if(cookies_.begin(), cookies_.end(), within));
  for (; count > limit; --count) {
    auto oldest = cookies_.end();
    for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
      if (within(*it) && (oldest == cookies_.end() || it->lastUse < oldest->lastUse)) oldest = it;
    }
    cookies_.erase(oldest);
  }
}

std::string CookieJar::HeaderFor(std::string_view rawHost, std::string_view path, std::int64_t now,
                                 bool overTls) {
  RemoveExpired(now);
  const std::string host = util::AsciiLowered(rawHost);
  std::vector<Stored*> matching;
  for (Stored& stored : cookies_) {
    const Cookie& cookie = stored.cookie;
    if (cookie.secure && !overTls) continue;
    const bool hostMatches =
        cookie.hostOnly ? host == cookie.domain : DomainMatches(host, cookie.domain);
    if (hostMatches && PathMatches(path, cookie.path)) matching.push_back(&stored);
  }
  // Longer paths first, then the older cookie first (RFC 6265 5.4).
  std::sort(matching.begin(), matching.end(), [](const Stored* a, const Stored* b) {
    if (a->cookie.path.size() != b->cookie.path.size()) {
      return a->cookie.path.size() > b->cookie.path.size();
    }
    return a->creation < b->creation;
  });
  std::string header;
  for (Stored* stored : matching) {
    const Cookie& cookie = stored->cookie;
    const std::size_t separator = header.empty() ? 0 : 2;
    if (header.size() + separator + cookie.name.size() + 1 + cookie.value.size() >
        kMaxHeaderBytes) {
      continue;
    }
    if (separator != 0) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
    stored->lastUse = ++clock_;
  }
  return header;
}

}  // namespace net

#include "net/set_cookie.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <limits>

#include "net/cookie_date.h"
#include "util/ascii.h"

namespace net {
namespace {

// An expiry that every clock has passed.
constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min();

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsIpAddress(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

// RFC 6265 5.1.4.
std::string DefaultPath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  const std::size_t last = requestPath.rfind('/');
  if (last == 0) return "/";
  return std::string(requestPath.substr(0, last));
}

// Max-Age: an optional minus and digits only; anything else is ignored. Very large values are
// held at about 35000 years, so that adding them to `now` cannot overflow.
bool ParseMaxAge(std::string_view text, std::int64_t now, std::int64_t& expiry) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return false;
  std::int64_t seconds = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    seconds = std::min<std::int64_t>(seconds * 10 + (c - '0'), std::int64_t{1} << 40);
  }
  expiry = (negative || seconds == 0) ? kLongAgo : now + seconds;
  return true;
}

}  // namespace

bool DomainMatches(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !IsIpAddress(host);
}

std::optional<Cookie> ParseSetCookie(std::string_view setCookie, std::string_view rawHost,
                                     std::string_view path, std::int64_t now) {
  // A control byte would go back inside the Cookie header of a later request.
  if (std::any_of(setCookie.begin(), setCookie.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
      })) {
    return std::nullopt;
  }
  const std::size_t semicolon = setCookie.find(';');
  const std::string_view pair = setCookie.substr(0, semicolon);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Cookie cookie;
  cookie.name = Trim(pair.substr(0, equals));
  cookie.value = Trim(pair.substr(equals + 1));
  if (cookie.name.empty()) return std::nullopt;
  if (cookie.name.size() + cookie.value.size() > kMaxCookieBytes) return std::nullopt;

  std::string domainAttribute;
  std::string pathAttribute;
  bool hasMaxAge = false;
  bool hasExpires = false;
  std::int64_t maxAgeExpiry = 0;
  std::int64_t expiresExpiry = 0;
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : setCookie.substr(semicolon + 1);
  while (!attributes.empty()) {
    const std::size_t next = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, next);
    attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
    const std::size_t eq = attribute.find('=');
    const std::string name = util::AsciiLowered(Trim(attribute.substr(0, eq)));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(eq + 1));
    if (name == "expires") {
      if (const auto date = ParseCookieDate(value)) {
        hasExpires = true;
        expiresExpiry = *date;
      }
    } else if (name == "max-age") {
      if (ParseMaxAge(value, now, maxAgeExpiry)) hasMaxAge = true;
    } else if (name == "domain") {
      if (!value.empty())
        domainAttribute = util::AsciiLowered(value.front() == '.' ? value.substr(1) : value);
    } else if (name == "path") {
      pathAttribute = value;
    } else if (name == "secure") {
      cookie.secure = true;
    }
  }

  if (hasMaxAge || hasExpires) {
    cookie.persistent = true;
    cookie.expiry = hasMaxAge ? maxAgeExpiry : expiresExpiry;
  }
  const std::string host = util::AsciiLowered(rawHost);
  if (!domainAttribute.empty()) {
    if (!DomainMatches(host, domainAttribute)) return std::nullopt;
    cookie.hostOnly = false;
    cookie.domain = domainAttribute;
  } else {
    cookie.domain = host;
  }
  cookie.path =
      (pathAttribute.empty() || pathAttribute.front() != '/') ? DefaultPath(path) : pathAttribute;
  return cookie;
}

}  // namespace net

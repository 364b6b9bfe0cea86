#include "net/http_address.h"

#include <cctype>

#include "net/http_types.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"

namespace net {
namespace {

constexpr std::string_view kPlainScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

// The test against 0x80 is needed because isalnum follows the C locale and may accept high bytes.
// The unsigned parameter matters too: a negative value passed to isalnum is undefined.
bool IsUriCharacter(unsigned char c) {
  if (std::isalnum(c) != 0 && c < 0x80) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':  // general delimiters
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':  // sub-delimiters
    case '%':
      return true;
    default:
      return false;
  }
}

[[noreturn]] void Malformed(std::string_view url, const char* why) {
  throw HttpError("not an http(s)://host[:port]/path address (" + std::string(why) +
                  "): " + std::string(url));
}

// A host name or IPv4 address: letters, digits and the few marks that DNS names use.
bool IsPlainHost(std::string_view host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (!(std::isalnum(c) != 0 && c < 0x80) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// Looks at the characters only, not at the grouping; dots are let through for an IPv4 tail.
bool IsIpv6Literal(std::string_view host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (std::isxdigit(c) == 0 && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string EncodeRequestTarget(std::string_view raw) {
  return util::PercentEncode(raw, IsUriCharacter);
}

HttpAddress ParseHttpAddress(std::string_view url) {
  HttpAddress address;
  if (util::StartsWithNoCase(url, kSecureScheme)) {
    address.secure = true;
    address.port = 443;
  } else if (!util::StartsWithNoCase(url, kPlainScheme)) {
    Malformed(url, "scheme");
  }
  std::string_view rest = url.substr(address.secure ? kSecureScheme.size() : kPlainScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) Malformed(url, "no path");
  const std::string_view authority = rest.substr(0, slash);
  std::string_view pathAndQuery = rest.substr(slash);

  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) Malformed(url, "host");
    // For "[::1]:8080" the bracket closes at index 4, so three characters from index 1 give "::1".
    address.host = std::string(authority.substr(1, close - 1));
    if (!IsIpv6Literal(address.host)) Malformed(url, "host");
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') Malformed(url, "host");
      portText = after.substr(1);
      if (portText.empty()) Malformed(url, "port");
    }
  } else {
    // An IPv6 address without brackets is cut at its first colon and then fails: "::1" leaves an
    // empty host.
    const std::size_t colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    if (!IsPlainHost(address.host)) Malformed(url, "host");
    if (colon != std::string_view::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) Malformed(url, "port");
    }
  }
  if (!portText.empty()) {
    // Five digits keep the sum at 99999 or below, so it cannot overflow before the range check.
    // Leading zeros count: "000080" is refused.
    if (portText.size() > 5) Malformed(url, "port");
    unsigned long port = 0;
    for (unsigned char c : portText) {
      if (std::isdigit(c) == 0) Malformed(url, "port");
      port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) Malformed(url, "port");
    address.port = static_cast<std::uint16_t>(port);
  }

  // A fragment names a part of the document and is never sent.
  const std::size_t hash = pathAndQuery.find('#');
  // This must come before the encoding, which leaves "#" as it is.
  if (hash != std::string_view::npos) pathAndQuery = pathAndQuery.substr(0, hash);

  // Cuts the port and its colon but keeps IPv6 brackets: "example:8080" has 12 characters, less 4
  // + 1, leaving "example". The port is then added back from its number, so "example:080" over
  // http yields plain "example".
  address.hostHeader =
      authority.substr(0, authority.size() - (portText.empty() ? 0 : portText.size() + 1));
  if (address.port != (address.secure ? 443 : 80)) {
    address.hostHeader += ":" + std::to_string(address.port);
  }
  address.target = EncodeRequestTarget(pathAndQuery);
  address.path = address.target.substr(0, address.target.find('?'));
  return address;
}

}  // namespace net

// Splitting an http:// or https:// address into what a connection and a request line need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

struct HttpAddress {
  bool secure = false;  // https://: TLS, and port 443 unless the address names another
  std::string host;     // name or IP address to connect to, without brackets
  std::uint16_t port = 80;
  std::string hostHeader;  // value of the Host header: the host, and ":port" unless the default
  std::string target;      // request target: the path and query, percent-encoded where needed
  std::string path;        // the target up to its query, for cookie path matching
};

// Accepts only http://host[:port]/... and https://host[:port]/... (the scheme in either case);
// throws HttpError for anything else.
HttpAddress ParseHttpAddress(std::string_view url);

// Percent-encodes every byte that may not stand in a request target (space, control bytes,
// bytes of 0x80 and above, and the few printable characters that URIs exclude). "%" and the
// reserved characters stay as they are, so an address that is already encoded is sent unchanged.
std::string EncodeRequestTarget(std::string_view raw);

}  // namespace net

// The address of an entry, formed from the built-in base address and a path field of the list
// as it stands, and the request made of it. Whatever the field holds, the request must stay one
// well-formed request for one target: no line break, space or control byte of the field may
// reach it unencoded. An input whose first byte is odd stands for a whole address after http:// or
// https:// instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/update_settings.h"
#include "fuzz_check.h"
#include "net/http_address.h"
#include "net/http_client.h"
#include "net/request_text.h"
#include "util/short_string.h"

namespace {

bool IsPlainTargetByte(unsigned char c) { return c > 0x20 && c < 0x7F; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view field(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string encoded = net::EncodeRequestTarget(field);
  for (unsigned char c : encoded) FUZZ_CHECK(IsPlainTargetByte(c));
  FUZZ_CHECK(net::EncodeRequestTarget(encoded) == encoded);

  // As the list reader forms it: joined, then cut to 250 bytes.
  const char* const schemes[] = {"http://", "https://"};
  const util::ShortString<250> url(data[0] % 2 == 0
                                       ? std::string(UpdateBaseUrl) + std::string(field)
                                       : schemes[data[0] / 2 % 2] + std::string(field));
  net::HttpAddress address;
  try {
    address = net::ParseHttpAddress(url.view());
  } catch (const net::HttpError&) {
    return 0;
  }
  FUZZ_CHECK(!address.host.empty() && address.port != 0);
  FUZZ_CHECK(!address.target.empty() && address.target.front() == '/');
  for (unsigned char c : address.target) FUZZ_CHECK(IsPlainTargetByte(c));
  FUZZ_CHECK(address.target.starts_with(address.path));
  for (unsigned char c : address.hostHeader) FUZZ_CHECK(IsPlainTargetByte(c));

  const std::string request = net::BuildGetRequest(address, net::TIdHTTPRequest{}, "a=1");
  FUZZ_CHECK(request.starts_with("GET " + address.target +
                                 " HTTP/1.1\r\nHost: " + address.hostHeader + "\r\n"));
  std::size_t lines = 0;
  for (std::size_t at = request.find("\r\n"); at != std::string::npos;
       at = request.find("\r\n", at + 2)) {
    ++lines;
  }
  FUZZ_CHECK(lines == 8);  // request line, six fields, the empty line
  FUZZ_CHECK(request.find('\n') == request.find("\r\n") + 1);
  return 0;
}

#include "net/response_header.h"

#include <boost/asio/buffer.hpp>
#include <string>

#include "net/http_client.h"

namespace net {

void ReadResponseHeader(TimedConnection& connection, ReceiveBuffer& buffer, ResponseParser& parser,
                        std::size_t maxLineLength, std::chrono::milliseconds timeout) {
  // Beast parses a header only once it is complete, so the lines are measured here as the bytes
  // arrive, and a line that grows past the limit fails before its end is received.
  std::size_t scanned = 0;
  std::size_t lineLength = 0;
  std::size_t headerEnd = 0;
  while (headerEnd == 0) {
    const char* bytes = buffer.data();
    for (; scanned < buffer.size(); ++scanned) {
      const char c = bytes[scanned];
      if (c == '\n') {
        if (lineLength == 0) {
          headerEnd = scanned + 1;
          break;
        }
        lineLength = 0;
      } else if (c != '\r' && ++lineLength > maxLineLength) {
        throw HttpError("response line longer than " + std::to_string(maxLineLength) +
                        " characters");
      }
    }
    if (headerEnd == 0 && buffer.ReadMore(connection, timeout) == 0) {
      throw HttpError(buffer.size() == 0 ? "connection closed before the response"
                                         : "connection closed inside the response header");
    }
  }

  boost::beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(buffer.data(), headerEnd), ec);
  if (ec || used != headerEnd || !parser.is_header_done()) {
    throw HttpError("malformed response header" + (ec ? ": " + ec.message() : std::string()));
  }
  buffer.Consume(headerEnd);
}

}  // namespace net

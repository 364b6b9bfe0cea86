#include "net/response_header.h"

#include <boost/asio/buffer.hpp>
#include <string>
#include <string_view>

#include "net/http_types.h"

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
                                         : "connection closed inside the response header",
                      HttpFailure::Connection);
    }
  }

  // Some servers end the status line right after the code; the parser wants the space that
  // comes before a reason phrase, even an empty one.
  std::string_view header(buffer.data(), headerEnd);
  std::string patched;
  const std::size_t statusEnd = header.find_first_of("\r\n");
  if (statusEnd == 12 && header.substr(0, 5) == "HTTP/" && header[8] == ' ') {
    patched.append(header.substr(0, 12)).append(" ").append(header.substr(12));
    header = patched;
  }

  boost::beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(header.data(), header.size()), ec);
  if (ec || used != header.size() || !parser.is_header_done()) {
    throw HttpError("malformed response header" + (ec ? ": " + ec.message() : std::string()));
  }
  buffer.Consume(headerEnd);
}

}  // namespace net

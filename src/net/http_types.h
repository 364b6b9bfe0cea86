// The types the HTTP client shares with the parts it is built from: where a body goes, the
// errors of a GET, the client's waits and the request's header values.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace net {

enum class TWorkMode { wmRead, wmWrite };

// Where a response body goes, block by block, straight from the receive buffer.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
};

// Every failure of a GET: unreachable server, broken connection, time-out, a refused TLS
// handshake or certificate, a status outside 200..299, a Location header, an overlong line, a
// malformed address or response.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by Get when Abort() was called from a work event.
class HttpAborted : public HttpError {
 public:
  using HttpError::HttpError;
};

// How long the client waits; one place for both limits.
struct Timeouts {
  std::chrono::milliseconds connect{15000};  // to establish the connection
  std::chrono::milliseconds idle{30000};     // with no byte received, once connected
};

struct TIdHTTPRequest {
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
};

}  // namespace net

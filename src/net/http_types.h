// The types the HTTP client shares with the parts it is built from: where a body goes, the
// errors of a GET, the client's waits and the request's header values.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace net {

enum class TWorkMode { wmRead, wmWrite };

// Where a response body goes, block by block, straight from the receive buffer.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  // Called once before the body of a 2xx response with the byte of the whole content the body
  // starts at: the start asked for when the server continues a held part (206), 0 otherwise.
  virtual void Begin(std::uint64_t /*start*/) {}
};

// What kind of failure ended a GET, for those who must tell a player's failures apart.
enum class HttpFailure {
  Response,    // a malformed address, response or body, an overlong line
  Connection,  // the server unreachable, the connection refused, broken or cut short
  Timeout,     // one of the waits of Timeouts ran out; what() says which
  Tls,         // TLS could not be set up, or the handshake or the certificate was refused
  Status,      // a status outside 200..299
  Redirect,    // a Location header, never followed
  Aborted,     // Abort() was called
};

// Every failure of a GET: unreachable server, broken connection, time-out, a refused TLS
// handshake or certificate, a status outside 200..299, a Location header, an overlong line, a
// malformed address or response.
class HttpError : public std::runtime_error {
 public:
  explicit HttpError(const std::string& what, HttpFailure kind = HttpFailure::Response)
      : std::runtime_error(what), kind_(kind) {}
  HttpFailure Kind() const { return kind_; }

 private:
  HttpFailure kind_;
};

// Thrown by Get when Abort() was called from a work event.
class HttpAborted : public HttpError {
 public:
  explicit HttpAborted(const std::string& what) : HttpError(what, HttpFailure::Aborted) {}
};

// The limits on a whole response that the idle wait cannot give. A server that sends one byte
// just before each idle wait runs out would otherwise hold the client for ever.
struct TransferLimits {
  // From the moment the connection stands to the end of the response head (interim responses
  // included).
  std::chrono::milliseconds head{60000};
  // The body fails once fewer than speedFloor bytes per second arrived over the last
  // speedWindow (counted from the end of the head, so a body gets one whole window first).
  std::chrono::milliseconds speedWindow{60000};
  std::uint64_t speedFloor = 1024;
};

// How long the client waits; one place for every limit.
struct Timeouts {
  std::chrono::milliseconds connect{15000};  // to establish the connection
  std::chrono::milliseconds idle{30000};     // with no byte received, once connected
  TransferLimits transfer = {};              // the whole response head, and the body's speed
  // How long a connection kept for the next request may wait unused. Servers end idle
  // connections on their own (varnish and Apache after 5 s); closing ours first keeps a request
  // from meeting a connection the server is just ending.
  std::chrono::milliseconds keptIdle{4000};
};

struct TIdHTTPRequest {
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
  // Above 0: asks for the content from this byte on ("Range: bytes=N-"), with IfRange, when
  // given, as the validator of the part held ("If-Range"). 0 sends neither header.
  std::uint64_t RangeStart = 0;
  std::string IfRange;
  // Set: asks for the bytes from RangeStart to this one only, both included ("Range:
  // bytes=S-E", also from byte 0), and only a 206 of exactly those bytes is taken; any other
  // answer, a 200 with the whole content included, fails before a byte of its body is handed on.
  std::optional<std::uint64_t> RangeEnd;
  // When not empty: asks for the content only when it is no longer the one this validator
  // names ("If-None-Match" with an entity tag, "If-Modified-Since" with a date); the server
  // then answers 304 Not Modified, a status Get throws for like any other outside 200..299.
  std::string IfNoneMatch;
  std::string IfModifiedSince;
  // True: the request leaves its connection open for the next one to the same server, and may
  // go over one an earlier request left open. False: "Connection: close", on a connection of
  // its own.
  bool KeepAlive = false;
};

}  // namespace net

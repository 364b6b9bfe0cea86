// A small blocking HTTP/1.1 client with work events, offering the one operation the updater
// needs: GET of an address into an output stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_types.h"

namespace net {

class TIdHTTP {
 public:
  TIdHTTP();
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  TIdHTTPRequest Request;
  bool AllowCookies = true;           // cookies live as long as this client
  std::size_t MaxLineLength = 16384;  // longest status or header line
  // The most one receive takes from the socket (over https too): the block the body comes in.
  std::size_t RecvBufferSize = 32768;
  // The status and the Location header of the last response whose header arrived, interim
  // ones not counted; 0 and "" when the last Get received none.
  int ResponseCode = 0;
  std::string ResponseLocation;
  // The header fields of that response, in order, as they arrived (name, value). A body with a
  // Content-Encoding is stored as it comes, still encoded.
  std::vector<std::pair<std::string, std::string>> ResponseHeaders;
  // The last response's strong ETag, or else its Last-Modified: what If-Range may carry (and
  // If-None-Match when it is the tag, If-Modified-Since when it is the date).
  std::string ResponseValidator;
  bool ResponseValidatorIsTag = false;
  // Whether the last Get went over a connection an earlier one left open, and whether its TLS
  // handshake resumed an earlier session instead of a full one.
  bool ReusedConnection = false;
  bool ResumedTlsSession = false;

  std::function<void(TIdHTTP& sender, TWorkMode mode, std::int32_t workCountMax)> OnWorkBegin;
  std::function<void(TIdHTTP& sender, TWorkMode mode, std::int32_t workCount)> OnWork;
  // Called while Get waits for the connection, for the response head or for the next block,
  // whenever IdlePeriod has passed since the last call (or since Get began), so that the
  // caller's window stays alive through a slow or stalled server.
  std::function<void(TIdHTTP& sender)> OnIdle;
  std::chrono::milliseconds IdlePeriod{100};

  // One GET request for `url` (http://host[:port]/path or https://host[:port]/path, GBK bytes
  // allowed in the path), on a connection of its own that is closed afterwards ("Connection:
  // close"). With Request.KeepAlive the request goes over the connection the last one left open
  // when that was to the same server, not idle past Timeouts::keptIdle and with nothing from the
  // server waiting on it (else over a new one; a kept connection that the server ends before a
  // byte of the answer is replaced once by a new one), and the connection stays open after a
  // response that was taken whole, framed by its length or its chunks, with nothing after it and
  // no "Connection: close"; anything else (a failure, a refused answer, an abort) closes it. A
  // new TLS connection offers the server's last session for resumption. Over https the request and
  // the response are the same, inside a TLS session whose server proved with a certificate the
  // system trusts that it is the host (TLS 1.2 or later); a handshake or a check that fails is a
  // failure like any other. The body of a response that response_acceptance.h takes as the whole
  // file (a 2xx but 206, without Location, framed by its length, by chunks or by the end of the
  // connection) goes to `out`, block by block as it arrives; nothing of any other response does.
  // Throws HttpError on every failure: unreachable server, time-out (also a head not complete in
  // time or a body below the speed floor, see Timeouts), broken connection, a body shorter than
  // declared, a refused answer, an overlong line. Exceptions of `out` and of the event handlers
  // pass through unchanged. With Request.RangeStart set, a 206 that continues the file from there
  // is taken too, by the same rules; out.Begin is told where the body starts. With
  // Request.RangeEnd set as well, only a 206 of exactly the bytes asked for is taken.
  //
  // Work events, all wmRead: OnWorkBegin once before the body with its declared length (0 when
  // it runs until the server closes, even if empty), or once per chunk with the chunk's size;
  // none for 204 or a declared length of 0. OnWork after each block taken in (at most
  // RecvBufferSize bytes; what came with the header is one block) with the count since the
  // begin event. Counts beyond 2^31-1 stay at 2^31-1.
  void Get(const std::string& url, OutputStream& out);

  // Called from a work event or from OnIdle: once the handler returns, Get stops and throws
  // HttpAborted.
  void Abort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Test seam: every client's waits from its next request on; std::nullopt restores the defaults.
void SetTimeoutsForTesting(std::optional<Timeouts> timeouts);

}  // namespace net

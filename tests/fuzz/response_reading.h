// Reads one response from given bytes exactly as the client reads it from a connection, and
// checks what the body readers hand on against their own promises.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/cookie_jar.h"
#include "net/http_client.h"
#include "net/receive_buffer.h"
#include "net/response_acceptance.h"
#include "net/response_body.h"
#include "net/response_header.h"
#include "net/timed_connection.h"
#include "test_seam.h"

namespace fuzz {

// Every work count must be the bytes written since the begin event, growing with each event,
// and within the begin event's maximum unless that is 0 (a body read up to the close).
class CheckedBody final : public net::OutputStream, public net::WorkReporter {
 public:
  void Write(const char* data, std::size_t size) override {
    FUZZ_CHECK(begun_);
    FUZZ_CHECK(size > 0 && data != nullptr);
    written_ += size;
    Total += size;
  }
  void Begin(std::uint64_t workCountMax) override {
    FUZZ_CHECK(!begun_ || count_ == max_ || max_ == 0);  // the previous chunk was complete
    begun_ = true;
    max_ = workCountMax;
    count_ = 0;
    written_ = 0;
    ++Begins;
  }
  void Work(std::uint64_t workCount) override {
    FUZZ_CHECK(begun_);
    FUZZ_CHECK(workCount > count_);
    FUZZ_CHECK(workCount == written_);
    FUZZ_CHECK(max_ == 0 || workCount <= max_);
    count_ = workCount;
  }
  // After a body that was read without failing.
  void CheckComplete() const { FUZZ_CHECK(!begun_ || max_ == 0 || count_ == max_); }

  std::uint64_t Total = 0;
  int Begins = 0;

 private:
  bool begun_ = false;
  std::uint64_t max_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t written_ = 0;
};

// The client's reading of a response, from the head (interim responses skipped, cookies kept,
// status and Location looked at) through the body, in reads of `blockSize` bytes.
inline void ReadResponse(std::string_view bytes, std::size_t blockSize) {
  boost::asio::io_context io;
  net::TimedConnection unused(io);
  // The buffer takes its bytes from the seam when it is made.
  net::ReceiveBuffer buffer = [&] {
    const test_support::TestSeam received(net::SetReceivedBytesForTesting, bytes);
    return net::ReceiveBuffer(blockSize, net::kHeaderBlockLimit);
  }();
  const std::chrono::milliseconds wait(1000);
  net::CookieJar cookies;
  CheckedBody body;
  try {
    std::optional<net::ResponseParser> parser;
    int interim = 0;
    do {
      if (interim++ == 16) return;
      parser.emplace();
      parser->header_limit(static_cast<std::uint32_t>(net::kHeaderBlockLimit));
      parser->body_limit(std::numeric_limits<std::uint64_t>::max());
      net::ReadResponseHeader(unused, buffer, *parser, 16384, wait);
    } while (parser->get().result_int() == 100);
    const auto& response = parser->get();
    const auto setCookies = response.equal_range(boost::beast::http::field::set_cookie);
    for (auto field = setCookies.first; field != setCookies.second; ++field) {
      cookies.Store(std::string_view(field->value().data(), field->value().size()), "host",
                    "/update/file", 1'700'000'000);
    }
    const std::string cookieHeader = cookies.HeaderFor("host", "/update/file", 1'700'000'000);
    FUZZ_CHECK(cookieHeader.size() <= net::CookieJar::kMaxHeaderBytes);
    for (unsigned char c : cookieHeader) FUZZ_CHECK(c == '\t' || (c >= 0x20 && c != 0x7F));
    // What the client refuses before the body: a status, a redirect or a framing it does not
    // take. A body it reads is framed by its length, by chunks or by the end of the connection,
    // never by a coding it would store in place of the file.
    net::AcceptedBodyStart(response, std::nullopt);
    net::CheckBodyFraming(response);
    FUZZ_CHECK(parser->chunked() ||
               response.find(boost::beast::http::field::transfer_encoding) == response.end());
    net::ReadResponseBody(unused, buffer, *parser, body, body, wait);
    body.CheckComplete();
    if (const auto length = parser->content_length(); length && !parser->chunked()) {
      FUZZ_CHECK(body.Total == *length || response.result_int() == 204 ||
                 response.result_int() == 304 || response.result_int() / 100 == 1);
    }
  } catch (const net::HttpError&) {
    // A refused response: what the client turns into a failed transfer.
  }
}

// The block size the first input byte picks: single bytes, small pieces, or whole blocks.
inline std::size_t BlockSize(std::uint8_t choice) {
  if (choice < 64) return 1 + choice % 8;
  if (choice < 192) return 1 + choice;
  return 32768;
}

}  // namespace fuzz

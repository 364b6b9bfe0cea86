#include "net/response_body.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <string>
#include <vector>

namespace net {
namespace {

namespace http = boost::beast::http;
using Milliseconds = std::chrono::milliseconds;

// Writes up to `limit` waiting bytes to `out` as one block; returns their number.
std::uint64_t TakeBlock(ReceiveBuffer& buffer, std::uint64_t limit, OutputStream& out) {
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit));
  if (n > 0) {
    out.Write(buffer.data(), n);
    buffer.Consume(n);
  }
  return n;
}

void ReadDeclaredLength(TimedConnection& connection, ReceiveBuffer& buffer, std::uint64_t length,
                        OutputStream& out, WorkReporter& reporter, Milliseconds timeout) {
  reporter.Begin(length);
  std::uint64_t count = 0;
  for (;;) {
    if (const std::uint64_t n = TakeBlock(buffer, length - count, out); n > 0) {
      count += n;
      reporter.Work(count);
    }
    if (count == length) return;
    if (buffer.ReadMore(connection, timeout) == 0) {
      throw HttpError("connection closed after " + std::to_string(count) + " of " +
                          std::to_string(length) + " body bytes",
                      HttpFailure::Connection);
    }
  }
}

void ReadUntilClose(TimedConnection& connection, ReceiveBuffer& buffer, OutputStream& out,
                    WorkReporter& reporter, Milliseconds timeout) {
  reporter.Begin(0);
  std::uint64_t count = 0;
  do {
    if (const std::uint64_t n = TakeBlock(buffer, buffer.size(), out); n > 0) {
      count += n;
      reporter.Work(count);
    }
  } while (buffer.ReadMore(connection, timeout) > 0);
}

void ReadChunked(TimedConnection& connection, ReceiveBuffer& buffer, ResponseParser& parser,
                 OutputStream& out, WorkReporter& reporter, Milliseconds timeout) {
  // Beast finds the chunk boundaries; its callbacks only note them, and the events are raised
  // after each put, outside the parser, so a handler that throws leaves no parser mid-call.
  struct Piece {
    const char* data;  // null for the start of a chunk
    std::uint64_t size;
  };
  std::vector<Piece> pieces;
  auto onChunkHeader = [&](std::uint64_t size, boost::beast::string_view,
                           boost::beast::error_code&) {
    if (size > 0) pieces.push_back({nullptr, size});  // the last chunk carries no work
  };
  auto onChunkBody = [&](std::uint64_t, boost::beast::string_view body,
                         boost::beast::error_code&) -> std::size_t {
    if (!body.empty()) pieces.push_back({body.data(), body.size()});
    return body.size();
  };
  parser.on_chunk_header(onChunkHeader);
  parser.on_chunk_body(onChunkBody);
  parser.eager(true);

  std::uint64_t count = 0;
  for (;;) {
    if (buffer.size() > 0) {
      boost::beast::error_code ec;
      const std::size_t used = parser.put(boost::asio::buffer(buffer.data(), buffer.size()), ec);
      for (const Piece& piece : pieces) {
        if (piece.data == nullptr) {
          count = 0;
          reporter.Begin(piece.size);
        } else {
          out.Write(piece.data, static_cast<std::size_t>(piece.size));
          count += piece.size;
          reporter.Work(count);
        }
      }
      pieces.clear();
      buffer.Consume(used);
      if (ec && ec != http::error::need_more) {
        throw HttpError("malformed chunked body: " + ec.message());
      }
      if (parser.is_done()) return;
    }
    if (buffer.ReadMore(connection, timeout) == 0) {
      throw HttpError("connection closed before the last chunk", HttpFailure::Connection);
    }
  }
}

}  // namespace

void ReadResponseBody(TimedConnection& connection, ReceiveBuffer& buffer, ResponseParser& parser,
                      OutputStream& out, WorkReporter& reporter, Milliseconds timeout) {
  if (parser.is_done()) return;
  if (parser.chunked()) return ReadChunked(connection, buffer, parser, out, reporter, timeout);
  if (const auto length = parser.content_length()) {
    return ReadDeclaredLength(connection, buffer, *length, out, reporter, timeout);
  }
  ReadUntilClose(connection, buffer, out, reporter, timeout);
}

}  // namespace net

// Reading one response header, line by line within a length limit.
#pragma once

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <cstddef>

#include "net/receive_buffer.h"
#include "net/timed_connection.h"

namespace net {

// The parser keeps only the header; the body is read by response_body.h, straight from the
// receive buffer.
using ResponseParser = boost::beast::http::response_parser<boost::beast::http::empty_body>;

// Beast limits the header block as a whole; the client's limit is per line, so the block may be
// as long as this before Beast refuses it.
inline constexpr std::size_t kHeaderBlockLimit = 1024 * 1024;

// Reads the status line and the header fields of one response into `parser`. A line longer
// than `maxLineLength` characters (its CR LF not counted), a connection that ends before the
// empty line, or a header Beast rejects throw HttpError. On return the header's bytes are
// consumed from `buffer`; whatever came after them stays there.
void ReadResponseHeader(TimedConnection& connection, ReceiveBuffer& buffer, ResponseParser& parser,
                        std::size_t maxLineLength, std::chrono::milliseconds timeout);

}  // namespace net

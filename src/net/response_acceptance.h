// Whether a response head is an answer the client takes as the file it asked for: its status,
// its Location, the range of a partial answer and the framing of its body. The client applies
// these before a byte of the body is read; the operator's check reads the same rules.
#pragma once

#include <boost/beast/http/message.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace net {

using ResponseHead = boost::beast::http::response_header<>;

// The Location header of `head`, where a redirect points; nothing when it has none.
std::optional<std::string> LocationOf(const ResponseHead& head);

// Throws HttpError unless `head` answers a request for the file from byte `rangeStart` on
// (std::nullopt: the whole file, asked without a Range header) with that file's bytes:
//   - a status outside 200..299, or a Location header, is refused (redirects are not followed);
//   - 206 Partial Content is taken only when a range was asked for, and only with one
//     Content-Range "bytes <first>-<last>/<length>" that starts at `rangeStart` and runs to the
//     end of the file (a length of "*" leaves that unchecked), and a Content-Length, if any,
//     that matches the range;
//   - every other 2xx (204 and 205 included) is the whole file, whatever was asked.
// Returns the offset in the file of the body's first byte: 0, or `rangeStart` for a 206.
std::uint64_t AcceptedBodyStart(const ResponseHead& head, std::optional<std::uint64_t> rangeStart);

// Throws HttpError unless `head` is a 206 for exactly the bytes `first` to `last` (both
// included) of the file: one Content-Range naming them, and a Content-Length, if any, that
// matches. A 200 with the whole file is refused like any other answer: the asker wanted those
// bytes only. The status and Location rules are those above.
void AcceptBoundedRange(const ResponseHead& head, std::uint64_t first, std::uint64_t last);

// Throws HttpError when the body's framing is one the client does not decode: a
// Transfer-Encoding other than "chunked" alone (a compression before it included), or a
// Transfer-Encoding together with a Content-Length. A Content-Encoding is no framing: such a
// body is stored as it comes.
void CheckBodyFraming(const ResponseHead& head);

}  // namespace net

// Reading a response body into an output stream, block by block, with work events.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/http_types.h"
#include "net/receive_buffer.h"
#include "net/response_header.h"
#include "net/timed_connection.h"

namespace net {

// Receives the work events of one body. Either call may throw, and the reading stops there.
class WorkReporter {
 public:
  virtual void Begin(std::uint64_t workCountMax) = 0;
  virtual void Work(std::uint64_t workCount) = 0;

 protected:
  ~WorkReporter() = default;
};

// Reads the body announced by the header in `parser`: by its declared length, in chunks, or up
// to the end of the connection. Each block goes to `out` and is then reported as work:
//   - declared length: one Begin(length), unless the length is 0;
//   - chunked: one Begin(size) per chunk, the count starting again for each chunk;
//   - until the end of the connection: one Begin(0), even when no byte follows;
//   - no body at all (204, 304, length 0): no event.
// Body bytes that came with the header are one block, whatever their number. A body cut short,
// a chunked body without its last chunk or a malformed chunk throw HttpError.
void ReadResponseBody(TimedConnection& connection, ReceiveBuffer& buffer, ResponseParser& parser,
                      OutputStream& out, WorkReporter& reporter, std::chrono::milliseconds timeout);

}  // namespace net

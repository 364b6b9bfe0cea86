// The bytes taken from the connection and not yet consumed by the response parser.
#pragma once

#include <cstddef>
#include <vector>

#include "net/timed_connection.h"

namespace net {

class ReceiveBuffer {
 public:
  // `blockSize` is the most that one read takes from the connection; `limit` the most that may
  // wait unconsumed (a header block, a chunk-size line).
  ReceiveBuffer(std::size_t blockSize, std::size_t limit);

  const char* data() const { return storage_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  void Consume(std::size_t n) { begin_ += n; }

  // Appends one block read from `connection` after what is waiting; returns its size, 0 at the
  // end of the stream. Throws HttpError when `limit` bytes wait already.
  std::size_t ReadMore(TimedConnection& connection, std::chrono::milliseconds timeout);

 private:
  std::vector<char> storage_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t blockSize_;
  std::size_t limit_;
};

}  // namespace net

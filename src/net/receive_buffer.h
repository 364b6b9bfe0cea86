// The bytes taken from the connection and not yet consumed by the response parser.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "net/timed_connection.h"

namespace net {

class ReceiveBuffer {
 public:
  // `blockSize` is the most that one read takes from the connection; `limit` the most that may
  // wait unconsumed (a header block, a chunk-size line). The bytes live in `storage` when given
  // (grown as needed, its contents not kept), so that a client's requests one after another
  // share one allocation: a block of several MiB is not made, touched and freed for every file.
  ReceiveBuffer(std::size_t blockSize, std::size_t limit, std::vector<char>* storage = nullptr);

  const char* data() const { return storage_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  void Consume(std::size_t n) { begin_ += n; }

  // Appends one block read from `connection` after what is waiting; returns its size, 0 at the
  // end of the stream. Throws HttpError when `limit` bytes wait already.
  std::size_t ReadMore(TimedConnection& connection, std::chrono::milliseconds timeout);

 private:
  std::vector<char> ownStorage_;  // when no storage was given
  std::vector<char>& storage_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t blockSize_;
  std::size_t limit_;
  std::optional<std::string_view> scripted_;  // see SetReceivedBytesForTesting
};

// Test seam: buffers made from now on take their blocks from `bytes` (which must outlive them)
// instead of the connection, in reads of at most the block size, and then report the end of the
// stream; the connection is never touched. std::nullopt restores reading from the connection.
// Lets the fuzz targets drive the response readers without a socket.
void SetReceivedBytesForTesting(std::optional<std::string_view> bytes);

}  // namespace net

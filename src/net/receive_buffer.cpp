#include "net/receive_buffer.h"

#include <algorithm>
#include <cstring>

#include "net/http_types.h"

namespace net {

ReceiveBuffer::ReceiveBuffer(std::size_t blockSize, std::size_t limit)
    : storage_(std::max<std::size_t>(blockSize, 1)),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      limit_(std::max(limit, blockSize_)) {}

std::size_t ReceiveBuffer::ReadMore(TimedConnection& connection,
                                    std::chrono::milliseconds timeout) {
  const std::size_t waiting = size();
  if (waiting >= limit_) throw HttpError("response line or header block too long");
  if (begin_ > 0) {
    std::memmove(storage_.data(), storage_.data() + begin_, waiting);
    begin_ = 0;
    end_ = waiting;
  }
  const std::size_t room = std::min(blockSize_, limit_ - waiting);
  if (storage_.size() < end_ + room) storage_.resize(end_ + room);
  const std::size_t n = connection.ReadSome(storage_.data() + end_, room, timeout);
  end_ += n;
  return n;
}

}  // namespace net

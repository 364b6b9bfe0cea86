/*
 * Holds the unconsumed bytes as the window from begin_ to end_ in one vector: ReadMore appends at
 * its end, Consume advances its start. ReadMore may shift or reallocate the bytes, so pointers
 * from data() must be fetched again after it.
 */
#include "net/receive_buffer.h"

#include <algorithm>
#include <cstring>

#include "net/http_types.h"

namespace net {
namespace {

std::optional<std::string_view> ReceivedBytesOverride;

}  // namespace

void SetReceivedBytesForTesting(std::optional<std::string_view> bytes) {
  ReceivedBytesOverride = bytes;
}

ReceiveBuffer::ReceiveBuffer(std::size_t blockSize, std::size_t limit, std::vector<char>* storage)
    : storage_(storage != nullptr ? *storage : ownStorage_),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      limit_(std::max(limit, blockSize_)),
      scripted_(ReceivedBytesOverride) {
  // Only ever grows, so storage enlarged by an earlier buffer keeps its size.
  if (storage_.size() < blockSize_) storage_.resize(blockSize_);
}

std::size_t ReceiveBuffer::ReadMore(TimedConnection& connection,
                                    std::chrono::milliseconds timeout) {
  const std::size_t waiting = size();
  if (waiting >= limit_) throw HttpError("response line or header block too long");
  if (begin_ > 0) {
    std::memmove(storage_.data(), storage_.data() + begin_, waiting);
    begin_ = 0;
    end_ = waiting;
  }
  // Never 0 after the check above, so a result of 0 means the stream ended. With a limit of 100
  // and 80 waiting, at most 20 are read.
  const std::size_t room = std::min(blockSize_, limit_ - waiting);
  if (storage_.size() < end_ + room) storage_.resize(end_ + room);
  std::size_t n = 0;
  if (scripted_) {
    n = std::min(room, scripted_->size());
    if (n > 0) std::memcpy(storage_.data() + end_, scripted_->data(), n);
    scripted_->remove_prefix(n);
  } else {
    n = connection.ReadSome(storage_.data() + end_, room, timeout);
  }
  end_ += n;
  return n;
}

}  // namespace net

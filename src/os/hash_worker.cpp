#include "os/hash_worker.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace os {

namespace {

// Four slots: while the thread hashes one, the receiver fills the next, with room for a burst.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kSmallestBuffer = 4096;

}  // namespace

HashWorker::HashWorker(Sha256Hasher hasher, std::size_t bufferBytes)
    : hasher_(std::move(hasher)),
      slotBytes_(std::max(bufferBytes, kSmallestBuffer) / kSlots),
      slotCount_(kSlots) {}

HashWorker::~HashWorker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HashWorker::Start() {
  slots_.resize(slotCount_);
  for (std::size_t i = slotCount_; i-- > 0;) {
    slots_[i].bytes.resize(slotBytes_);
    free_.push_back(i);
  }
  thread_ = std::thread([this] { Run(); });
}

void HashWorker::RethrowFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

void HashWorker::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = static_cast<const char*>(data);
  if (!thread_.joinable()) {
    if (handedOver_ + size <= kHashInlineBytes) {
      hasher_.Update(bytes, size);
      handedOver_ += size;
      return;
    }
    Start();
  }
  handedOver_ += size;
  std::unique_lock<std::mutex> lock(mutex_);
  while (size > 0) {
    RethrowFailure();
    // The newest slot not yet taken by the thread takes more while it has room.
    std::size_t index;
    if (!filled_.empty() && slots_[filled_.back()].used < slotBytes_) {
      index = filled_.back();
    } else {
      changed_.wait(lock, [&] { return !free_.empty() || failure_; });
      RethrowFailure();
      index = free_.back();
      free_.pop_back();
      filled_.push_back(index);
    }
    Slot& slot = slots_[index];
    const std::size_t piece = std::min(size, slotBytes_ - slot.used);
    std::memcpy(slot.bytes.data() + slot.used, bytes, piece);
    slot.used += piece;
    bytes += piece;
    size -= piece;
    changed_.notify_all();
  }
}

void HashWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !filled_.empty(); });
    if (filled_.empty()) return;
    const std::size_t index = filled_.front();
    filled_.pop_front();
    hashing_ = true;
    Slot& slot = slots_[index];
    lock.unlock();
    std::exception_ptr failure;
    std::optional<Checkpoint> reached;
    try {
      hasher_.Update(slot.bytes.data(), slot.used);
      if (std::optional<std::string> state = hasher_.SavedState()) {
        reached = Checkpoint{hasher_.Length(), std::move(*state)};
      }
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    hashing_ = false;
    slot.used = 0;
    free_.push_back(index);
    if (failure && !failure_) failure_ = failure;
    if (reached) latest_ = std::move(reached);
    changed_.notify_all();
  }
}

Sha256Hasher& HashWorker::Drained() {
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (filled_.empty() && !hashing_) || failure_; });
    RethrowFailure();
    // What the caller does with the hasher from here on is not the thread's checkpoint.
    latest_.reset();
  }
  return hasher_;
}

std::optional<HashWorker::Checkpoint> HashWorker::Latest() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

}  // namespace os

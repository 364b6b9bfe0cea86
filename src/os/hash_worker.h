// SHA-256 beside the receiving. The bytes handed over are copied into a few slots of bounded
// size and hashed on a thread that does nothing else, so a body's hashing costs its receiver no
// more than the copy; the window and the run stay on their one thread. A body of less than
// kHashInlineBytes never starts the thread: it is hashed where it is handed over, as before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/sha256.h"

namespace os {

inline constexpr std::size_t kHashInlineBytes = 1 << 20;
// What a receiver's hashing holds at most while it waits: two receive blocks of 4 MiB, so that
// the receiver may run a block ahead of the hashing.
inline constexpr std::size_t kHashWorkerBufferBytes = 8 << 20;

class HashWorker {
 public:
  // Goes on from `hasher`; at most `bufferBytes` (at least 4 KiB) wait to be hashed at once.
  HashWorker(Sha256Hasher hasher, std::size_t bufferBytes);
  ~HashWorker();
  HashWorker(const HashWorker&) = delete;
  HashWorker& operator=(const HashWorker&) = delete;

  // Hands over `size` bytes, copied before it returns; waits only while every slot is full.
  // Throws std::runtime_error when an earlier piece could not be hashed.
  void Update(const void* data, std::size_t size);

  // Waits until everything handed over is hashed and gives the hasher, which the caller may use
  // or replace (a body that starts over) until the next Update. Throws as Update.
  Sha256Hasher& Drained();

  // The latest point the thread has reached, written down (Sha256Hasher::SavedState) with the
  // bytes the hasher holds then: what a kept part may keep beside it. Nothing while no bytes
  // went to the thread yet, or where the platform keeps no state.
  struct Checkpoint {
    std::uint64_t length = 0;
    std::string state;
  };
  std::optional<Checkpoint> Latest();

 private:
  struct Slot {
    std::vector<char> bytes;
    std::size_t used = 0;
  };
  void Start();
  void Run();
  void RethrowFailure();

  Sha256Hasher hasher_;
  std::size_t slotBytes_;
  std::size_t slotCount_;
  std::uint64_t handedOver_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;   // slots to fill
  std::deque<std::size_t> filled_;  // slots waiting for the thread, oldest first
  bool hashing_ = false;            // the thread holds a slot
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::optional<Checkpoint> latest_;
  std::thread thread_;
};

}  // namespace os

// Keeping one response to its TransferLimits (http_types.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "net/http_types.h"

namespace net {

// Kept by one GET from the connection on; the connection asks it how long each wait for data
// may last and tells it what arrived. Times are passed in, so that tests can fix them.
class TransferDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  TransferDeadline(const TransferLimits& limits, Clock::time_point connected);

  // The head is complete: from now on the speed floor counts.
  void StartBody(Clock::time_point now);
  void Received(std::size_t bytes, Clock::time_point now);

  // Throws HttpError once the head is late or the body has fallen below the floor.
  void Check(Clock::time_point now) const;
  // The longest the next wait may last: `idle`, or less where a limit runs out sooner (at
  // least 1 ms, so that a wait always ends in Check).
  std::chrono::milliseconds NextWait(std::chrono::milliseconds idle, Clock::time_point now) const;

 private:
  // When the current limit runs out if no further byte arrives.
  Clock::time_point FailAt() const;

  struct Sample {
    Clock::time_point at;
    std::uint64_t total;  // body bytes received up to `at`
  };

  TransferLimits limits_;
  Clock::time_point headDeadline_;
  bool inBody_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t windowBytes_ = 0;  // the floor over one window
  // The arrivals that still count: the oldest is the first whose total exceeds the latest one
  // by less than windowBytes_; a window after it would hold too little.
  std::deque<Sample> samples_;
};

}  // namespace net

// Short waits of the HTTP client while it lives, so that a stalled server fails a test within a
// second or two: by default 1 s to connect, 0.5 s without a byte, the head within 1.5 s, and at
// least 1 KiB/s over every second of the body.
#pragma once

#include <chrono>
#include <optional>

#include "net/http_client.h"
#include "test_seam.h"

namespace test_support {

class ShortTimeouts : public TestSeam<std::optional<net::Timeouts>> {
 public:
  explicit ShortTimeouts(net::Timeouts timeouts = {std::chrono::milliseconds(1000),
                                                   std::chrono::milliseconds(500),
                                                   {std::chrono::milliseconds(1500),
                                                    std::chrono::milliseconds(1000), 1024}})
      : TestSeam(net::SetTimeoutsForTesting, timeouts) {}
};

}  // namespace test_support

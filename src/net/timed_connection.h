// A TCP connection whose every blocking step gives up after a time limit.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Asio's blocking calls cannot time out, so each step starts an asynchronous operation and runs
// the private io_context for at most the limit; an operation still pending then is cancelled by
// closing the socket. Everything happens on the calling thread. Failures throw HttpError.
class TimedConnection {
 public:
  TimedConnection() = default;
  TimedConnection(const TimedConnection&) = delete;
  TimedConnection& operator=(const TimedConnection&) = delete;

  // Resolves `host`, then connects to the first address that answers within `timeout` overall.
  // The name lookup itself is the system resolver's, bounded by its own time-outs: it runs on
  // this thread and cannot be cancelled, so it is not counted (a numeric address needs none).
  void Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
  void WriteAll(std::string_view data, std::chrono::milliseconds timeout);
  // Waits at most `timeout` for the first byte; returns 0 once the peer has closed the
  // connection in order.
  std::size_t ReadSome(char* data, std::size_t size, std::chrono::milliseconds timeout);
  void Close();

 private:
  // Runs the started operation until `done` or the limit; returns false on time-out.
  bool RunUntilDone(const bool& done, std::chrono::milliseconds timeout);

  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::socket socket_{io_};
};

}  // namespace net

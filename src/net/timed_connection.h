// A TCP connection, plain or with TLS over it, whose every blocking step gives up after a time
// limit.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/transfer_deadline.h"

namespace net {

class TlsContext;
class TlsStream;

// Asio's blocking calls cannot time out, so each step starts an asynchronous operation and runs
// the io_context for at most the limit; an operation still pending then is cancelled by closing
// the socket. The io_context is the client's, shared by its connections one after another: its
// event loop (an epoll set and its wake-up and timer descriptors on Linux, a completion port on
// Windows) is made once, not for every request. Everything happens on the calling thread, and
// no operation of a connection is left in the io_context once it is destroyed. Failures throw
// HttpError.
class TimedConnection {
 public:
  explicit TimedConnection(boost::asio::io_context& io);
  ~TimedConnection();
  TimedConnection(const TimedConnection&) = delete;
  TimedConnection& operator=(const TimedConnection&) = delete;

  // Resolves `host`, then connects to the first address that answers within `timeout` overall.
  // The name lookup itself is the system resolver's, bounded by its own time-outs: it runs on
  // this thread and cannot be cancelled, so it is not counted (a numeric address needs none).
  void Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
  // After Connect: a TLS session with the server, which must prove with a certificate that the
  // system trusts that it is `host`. Every byte written or read from then on goes through it.
  // A refused handshake, certificate or name throws HttpError. The socket is asked for up to
  // `receiveBlock` bytes at a time.
  void StartTls(TlsContext& context, const std::string& host, std::chrono::milliseconds timeout,
                std::size_t receiveBlock);
  void WriteAll(std::string_view data, std::chrono::milliseconds timeout);
  // Waits at most `timeout` for the first byte; returns 0 once the peer has closed the
  // connection in order.
  std::size_t ReadSome(char* data, std::size_t size, std::chrono::milliseconds timeout);
  void Close();

  // Whether the connection, kept open after a complete response, is fit for the next request:
  // still open, and nothing waiting to be read. Bytes the server sent unasked, or its end of
  // the connection (an idle limit of its own), mean it is not.
  bool ReadyForNextRequest();
  // Whether the TLS handshake took up a session of an earlier connection instead of a full one.
  bool ResumedTlsSession() const;

  // While a step waits, `hook` runs whenever `period` has passed since it last ran (or since it
  // was set). An exception from it cancels the step, closes the connection and passes out.
  void SetWaitHook(std::function<void()> hook, std::chrono::milliseconds period);

  // From now on every read also keeps to `deadline` (none when null): it waits no longer than
  // the deadline allows, throws its HttpError once it has passed, and reports what arrived.
  void SetDeadline(TransferDeadline* deadline) { deadline_ = deadline; }

 private:
  using Clock = std::chrono::steady_clock;

  // Runs the started operation until `done` or the limit; returns false on time-out.
  bool RunUntilDone(const bool& done, std::chrono::milliseconds timeout);
  // Calls `step` with the time it may wait until, calling the wait hook between, until it
  // returns true (then true) or the limit has passed (then the connection is closed and the
  // result false).
  bool WaitUntil(const std::function<bool(Clock::time_point until)>& step,
                 std::chrono::milliseconds timeout);
  // Closes the connection and lets the cancelled operation's handler run.
  void Cancel();

  boost::asio::io_context& io_;
  TransferDeadline* deadline_ = nullptr;
  boost::asio::ip::tcp::socket socket_{io_};
  std::function<void()> waitHook_;
  std::chrono::milliseconds waitHookPeriod_{0};
  Clock::time_point waitHookLast_{};
  std::unique_ptr<TlsStream> tls_;  // over socket_, once StartTls has begun
};

}  // namespace net

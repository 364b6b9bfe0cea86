#include "net/timed_connection.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>
#include <utility>

#include "net/http_types.h"
#include "net/socket_connect.h"
#include "net/tls_stream.h"
#include "util/system_message.h"

namespace net {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

TimedConnection::TimedConnection(asio::io_context& io) : io_(io) {}

TimedConnection::~TimedConnection() {
  // The next connection runs the same io_context: nothing of this one may be left in it.
  error_code ignored;
  tls_.reset();
  socket_.close(ignored);
  io_.restart();
  io_.poll();
}

void TimedConnection::SetWaitHook(std::function<void()> hook, std::chrono::milliseconds period) {
  waitHook_ = std::move(hook);
  waitHookPeriod_ = std::max(period, std::chrono::milliseconds(1));
  waitHookLast_ = Clock::now();
}

void TimedConnection::Cancel() {
  Close();  // cancels the operation; its handler still has to run before we return
  io_.restart();
  io_.run();
}

bool TimedConnection::RunUntilDone(const bool& done, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&](Clock::time_point until) {
        io_.restart();
        io_.run_until(until);
        return done;
      },
      timeout);
}

bool TimedConnection::WaitUntil(const std::function<bool(Clock::time_point until)>& step,
                                std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Clock::time_point until = deadline;
    if (waitHook_) until = std::min(until, waitHookLast_ + waitHookPeriod_);
    if (step(until)) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    if (waitHook_ && now >= waitHookLast_ + waitHookPeriod_) {
      waitHookLast_ = now;
      try {
        waitHook_();
      } catch (...) {
        Cancel();
        throw;
      }
    }
  }
  Cancel();
  return false;
}

void TimedConnection::Connect(const std::string& host, std::uint16_t port,
                              std::chrono::milliseconds timeout) {
  error_code ec;
  tcp::resolver resolver(io_);
  const auto endpoints =
      resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
  if (ec)
    throw HttpError("cannot resolve " + host + ": " + util::SystemMessageOf(ec),
                    HttpFailure::Connection);

  // Each address in turn, within the one limit. The socket is made non-blocking, as the reads
  // and writes want it, before its connection starts, which then needs no switch of its own.
  const Clock::time_point deadline = Clock::now() + timeout;
  ec = asio::error::host_not_found;
  for (const auto& entry : endpoints) {
    const tcp::endpoint endpoint = entry.endpoint();
    error_code ignored;
    socket_.close(ignored);
    socket_.open(endpoint.protocol(), ec);
    if (!ec) socket_.non_blocking(true, ec);
    if (ec) continue;
    const auto waitConnected = [&](Clock::time_point until) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      return AwaitConnect(socket_, std::max(wait, std::chrono::milliseconds(0)), ec);
    };
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!StartConnect(socket_, endpoint, ec) &&
        !WaitUntil(waitConnected, std::max(left, std::chrono::milliseconds(0)))) {
      throw HttpError("time-out connecting to " + host, HttpFailure::Timeout);
    }
    if (!ec) return;
  }
  error_code ignored;
  socket_.close(ignored);
  throw HttpError("cannot connect to " + host + ": " + util::SystemMessageOf(ec),
                  HttpFailure::Connection);
}

void TimedConnection::StartTls(TlsContext& context, const std::string& host,
                               std::chrono::milliseconds timeout, std::size_t receiveBlock) {
  tls_ = std::make_unique<TlsStream>(context, socket_, host, receiveBlock);
  bool done = false;
  error_code ec;
  tls_->AsyncHandshake([&](const error_code& result) {
    ec = result;
    done = true;
  });
  if (!RunUntilDone(done, timeout))
    throw HttpError("time-out in the TLS handshake with " + host, HttpFailure::Timeout);
  if (ec) {
    const std::string why = tls_->VerifyFailure();
    throw HttpError("TLS handshake with " + host +
                        " failed: " + (why.empty() ? util::SystemMessageOf(ec) : why),
                    HttpFailure::Tls);
  }
}

void TimedConnection::WriteAll(std::string_view data, std::chrono::milliseconds timeout) {
  bool done = false;
  error_code ec;
  const auto onWritten = [&](const error_code& result, std::size_t = 0) {
    ec = result;
    done = true;
  };
  if (tls_) {
    tls_->AsyncWrite(data, onWritten);
  } else {
    // A request fits in the socket's send buffer: it goes at once, and the event loop is asked
    // nothing. Only what does not fit waits for the socket.
    while (!data.empty()) {
      const std::size_t sent = socket_.write_some(asio::buffer(data.data(), data.size()), ec);
      if (ec) break;
      data.remove_prefix(sent);
    }
    if (data.empty()) return;
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
      throw HttpError("cannot send the request: " + util::SystemMessageOf(ec),
                      HttpFailure::Connection);
    }
    asio::async_write(socket_, asio::buffer(data.data(), data.size()), onWritten);
  }
  if (!RunUntilDone(done, timeout))
    throw HttpError("time-out sending the request", HttpFailure::Timeout);
  if (ec)
    throw HttpError("cannot send the request: " + util::SystemMessageOf(ec),
                    HttpFailure::Connection);
}

std::size_t TimedConnection::ReadSome(char* data, std::size_t size,
                                      std::chrono::milliseconds timeout) {
  // While data streams in, a plain non-blocking read finds it waiting; only an empty socket
  // costs a wait for readiness. That halves the system calls per block at full speed.
  for (;;) {
    error_code ec;
    const std::size_t received =
        tls_ ? tls_->ReadSome(data, size, ec) : socket_.read_some(asio::buffer(data, size), ec);
    if (!ec) {
      if (deadline_) {
        const auto now = TransferDeadline::Clock::now();
        deadline_->Received(received, now);
        deadline_->Check(now);
      }
      return received;
    }
    if (ec == asio::error::eof) return 0;
    if (ec != asio::error::would_block && ec != asio::error::try_again) {
      throw HttpError("connection broken: " + util::SystemMessageOf(ec), HttpFailure::Connection);
    }
    const auto readable = [&](Clock::time_point until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      return AwaitReadable(socket_, std::max(left, std::chrono::milliseconds(0)), ec);
    };
    const auto wait =
        deadline_ ? deadline_->NextWait(timeout, TransferDeadline::Clock::now()) : timeout;
    if (!WaitUntil(readable, wait)) {
      if (deadline_) deadline_->Check(TransferDeadline::Clock::now());
      throw HttpError("time-out waiting for data", HttpFailure::Timeout);
    }
    if (ec)
      throw HttpError("connection broken: " + util::SystemMessageOf(ec), HttpFailure::Connection);
  }
}

bool TimedConnection::ReadyForNextRequest() {
  if (!socket_.is_open() || (tls_ && tls_->HasUnreadBytes())) return false;
  error_code ec;
  return !AwaitReadable(socket_, std::chrono::milliseconds(0), ec) && !ec;
}

bool TimedConnection::ResumedTlsSession() const { return tls_ && tls_->Resumed(); }

void TimedConnection::Close() {
  error_code ignored;
  socket_.close(ignored);
}

}  // namespace net

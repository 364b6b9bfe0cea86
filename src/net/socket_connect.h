// Waiting on a socket without the event loop: a connection in progress, or a response not there
// yet, is waited for with one readiness call of the system, where the event loop would change
// the socket's registration, wait, and check again (up to three system calls more each time).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>

namespace net {

// Starts connecting `socket` (open and non-blocking) to `endpoint`. True when that is over
// already, connected or failed (`error` says which); false while the connection is in progress.
bool StartConnect(boost::asio::ip::tcp::socket& socket,
                  const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code& error);

// Waits at most `wait` for a connection in progress. True when it is over, connected or failed
// (`error` says which); false when it is still in progress.
bool AwaitConnect(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                  boost::system::error_code& error);

// Waits at most `wait` for data (or the end, or a failure) to read on `socket`, with one
// readiness call of the system, where the event loop would change the socket's registration
// and wait. True when there is something to read (the read says what; `error` is set only when
// the wait itself failed); false when the time ran out first.
bool AwaitReadable(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                   boost::system::error_code& error);

}  // namespace net

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/socket_connect.h"

namespace net {

using boost::system::error_code;
using boost::system::system_category;

bool StartConnect(boost::asio::ip::tcp::socket& socket,
                  const boost::asio::ip::tcp::endpoint& endpoint, error_code& error) {
  int result = 0;
  do {
    result =
        ::connect(socket.native_handle(), endpoint.data(), static_cast<socklen_t>(endpoint.size()));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    error.clear();
    return true;
  }
  if (errno == EINPROGRESS) return false;
  error.assign(errno, system_category());
  return true;
}

bool AwaitConnect(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                  error_code& error) {
  pollfd ready{socket.native_handle(), POLLOUT, 0};
  const int count = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (count < 0) {
    if (errno == EINTR) return false;
    error.assign(errno, system_category());
    return true;
  }
  if (count == 0) return false;
  // Only a failed connection needs its reason asked for.
  int reason = 0;
  if ((ready.revents & (POLLERR | POLLHUP)) != 0) {
    socklen_t size = sizeof reason;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &reason, &size) != 0) {
      reason = errno;
    }
    if (reason == 0) reason = ECONNREFUSED;
  }
  error.assign(reason, system_category());
  if (reason == 0) error.clear();
  return true;
}

bool AwaitReadable(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                   error_code& error) {
  pollfd ready{socket.native_handle(), POLLIN, 0};
  const int count = ::poll(&ready, 1, static_cast<int>(wait.count()));
  if (count < 0) {
    if (errno == EINTR) return false;
    error.assign(errno, system_category());
    return true;
  }
  error.clear();
  return count > 0;
}

}  // namespace net

#include <winsock2.h>

#include "net/socket_connect.h"

namespace net {

using boost::system::error_code;
using boost::system::system_category;

bool StartConnect(boost::asio::ip::tcp::socket& socket,
                  const boost::asio::ip::tcp::endpoint& endpoint, error_code& error) {
  if (::connect(socket.native_handle(), endpoint.data(), static_cast<int>(endpoint.size())) == 0) {
    error.clear();
    return true;
  }
  const int reason = ::WSAGetLastError();
  if (reason == WSAEWOULDBLOCK) return false;
  error.assign(reason, system_category());
  return true;
}

bool AwaitConnect(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                  error_code& error) {
  // Winsock reports a connection made in the write set, one that failed in the exception set.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.native_handle(), &writable);
  FD_SET(socket.native_handle(), &failed);
  timeval limit{static_cast<long>(wait.count() / 1000),
                static_cast<long>((wait.count() % 1000) * 1000)};
  const int count = ::select(0, nullptr, &writable, &failed, &limit);
  if (count == SOCKET_ERROR) {
    error.assign(::WSAGetLastError(), system_category());
    return true;
  }
  if (count == 0) return false;
  if (FD_ISSET(socket.native_handle(), &failed)) {
    int reason = 0;
    int size = sizeof reason;
    if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&reason),
                     &size) != 0 ||
        reason == 0) {
      reason = WSAECONNREFUSED;
    }
    error.assign(reason, system_category());
    return true;
  }
  error.clear();
  return true;
}

bool AwaitReadable(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds wait,
                   error_code& error) {
  // The read set takes data, the end and a reset alike.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket.native_handle(), &readable);
  timeval limit{static_cast<long>(wait.count() / 1000),
                static_cast<long>((wait.count() % 1000) * 1000)};
  const int count = ::select(0, &readable, nullptr, nullptr, &limit);
  if (count == SOCKET_ERROR) {
    error.assign(::WSAGetLastError(), system_category());
    return true;
  }
  error.clear();
  return count > 0;
}

}  // namespace net

// The TLS layer of an https:// connection, kept apart so that nothing else of the client sees
// OpenSSL: a client context with the system's trust store, and one session over a connected
// socket.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// What every session of a client shares: TLS 1.2 or later, the peer's certificate chain
// verified against the system's trust store (on Windows its root store, elsewhere OpenSSL's
// default paths, which SSL_CERT_FILE and SSL_CERT_DIR change). Loading the store costs time, so
// a client makes this once, at its first https:// request. It also keeps the last session each
// server (name and port) gave, so that the next connection to it resumes that session where the
// server allows, instead of a full handshake. Throws HttpError when OpenSSL refuses.
class TlsContext {
 public:
  TlsContext();
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

 private:
  friend class TlsStream;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One TLS session over `socket` (connected), which stays owned by the caller and must outlive
// it. The server must show a certificate for `host` (a name, or an IP address without
// brackets), which is also sent as the server name where it is a name. A session the context
// keeps for `host` at the socket's port is offered for resumption: the server proved that name
// when the session was made. The socket is asked for up to `receiveBlock` bytes at a time.
class TlsStream {
 public:
  using Handler = std::function<void(const boost::system::error_code&)>;

  TlsStream(TlsContext& context, boost::asio::ip::tcp::socket& socket, const std::string& host,
            std::size_t receiveBlock);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Both complete through the socket's io_context.
  void AsyncHandshake(Handler done);
  void AsyncWrite(std::string_view data, Handler done);

  // Takes what can be had without waiting, up to `size` bytes, several records where they wait;
  // would_block when nothing can be had yet, eof once the server has ended the session in
  // order. A connection closed without that end is an error (the body may have been cut).
  std::size_t ReadSome(char* data, std::size_t size, boost::system::error_code& ec);

  // Why the last handshake failed, in words, when the certificate check refused it; "" else.
  std::string VerifyFailure() const;

  // Whether bytes of the server wait in the session, received but not yet read.
  bool HasUnreadBytes() const;
  // Whether the handshake resumed an earlier session of the same server.
  bool Resumed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

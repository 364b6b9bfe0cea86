#include "fixture_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <memory>

namespace test_support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct FixtureServer::Listener {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  asio::ssl::context tls{asio::ssl::context::tls_server};
};

FixtureServer::FixtureServer(std::vector<Script> scripts, std::optional<FixtureTls> tls)
    : scripts_(std::move(scripts)), tls_(std::move(tls)), listener_(std::make_unique<Listener>()) {
  if (tls_) {
    listener_->tls.use_certificate_chain_file(tls_->certificate.string());
    listener_->tls.use_private_key_file(tls_->key.string(), asio::ssl::context::pem);
  }
  port_ = listener_->acceptor.local_endpoint().port();
  thread_ = std::thread([this] { Serve(); });
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stoppingChanged_.notify_all();
  // The server thread may be waiting in accept for a connection the test never made.
  boost::system::error_code ignored;
  asio::io_context io;
  tcp::socket wake(io);
  wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
  thread_.join();
}

std::string FixtureServer::Url(std::string_view path, std::string_view host) const {
  return (tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
         std::string(path);
}

std::vector<std::string> FixtureServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FixtureServer::Connection> FixtureServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

void FixtureServer::WaitUntilIdle() const {
  std::unique_lock lock(mutex_);
  idleChanged_.wait(lock, [this] { return idle_ || stopping_; });
}

bool FixtureServer::PauseUnlessStopping(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  return !stoppingChanged_.wait_for(lock, pause, [this] { return stopping_; });
}

void FixtureServer::Serve() {
  for (const Script& script : scripts_) {
    boost::system::error_code ec;
    tcp::socket socket(listener_->io);
    {
      std::lock_guard lock(mutex_);
      idle_ = true;
    }
    idleChanged_.notify_all();
    listener_->acceptor.accept(socket, ec);
    {
      std::lock_guard lock(mutex_);
      idle_ = false;
      if (stopping_) return;
    }
    if (ec) continue;

    if (!tls_) {
      Answer(socket, script, false);
    } else {
      asio::ssl::stream<tcp::socket&> stream(socket, listener_->tls);
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec && Answer(stream, script, SSL_session_reused(stream.native_handle()) == 1)) {
        // The session ends in order, as servers end it: the closing alert is sent, and the
        // client's own is not waited for.
        SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
        stream.shutdown(ec);
      }
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }
  {
    std::lock_guard lock(mutex_);
    idle_ = true;
  }
  idleChanged_.notify_all();
}

template <typename Stream>
bool FixtureServer::ReadRequest(Stream& stream, asio::streambuf& received, bool resumed,
                                bool firstOfConnection) {
  boost::system::error_code ec;
  const std::size_t headEnd = asio::read_until(stream, received, "\r\n\r\n", ec);
  if (ec) return false;
  std::string head(asio::buffers_begin(received.data()),
                   asio::buffers_begin(received.data()) + static_cast<long>(headEnd));
  received.consume(headEnd);
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(head));
  if (firstOfConnection) connections_.push_back({0, resumed});
  ++connections_.back().requests;
  return true;
}

template <typename Stream>
bool FixtureServer::Answer(Stream& stream, const Script& script, bool resumed) {
  boost::system::error_code ec;
  asio::streambuf received;
  const bool readRequest = script.empty() || script.front().kind != Step::Kind::IgnoreRequest;
  bool anyRequest = readRequest;
  if (readRequest && !ReadRequest(stream, received, resumed, true)) return false;
  for (const Step& step : script) {
    if (ec) return false;
    if (step.kind == Step::Kind::Send) {
      asio::write(stream, asio::buffer(step.bytes), ec);
    } else if (step.kind == Step::Kind::Pause) {
      if (!PauseUnlessStopping(step.pause)) return false;
    } else if (step.kind == Step::Kind::IgnoreRequest) {
      continue;
    } else if (step.kind == Step::Kind::NextRequest) {
      if (!ReadRequest(stream, received, resumed, !anyRequest)) return false;
      anyRequest = true;
    } else {
      return false;  // closed at once, in the middle of things
    }
  }
  return !ec;
}

std::uint16_t UnusedPort() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace test_support

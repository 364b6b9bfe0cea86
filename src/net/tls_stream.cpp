#include "net/tls_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net/http_types.h"
#include "net/tls_trust.h"

namespace net {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using boost::system::error_code;

namespace {

std::string OpenSslErrorText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

namespace {

// The last session of each server ("name:port"), offered at its next handshake.
class SessionStore {
 public:
  SessionStore() = default;
  ~SessionStore() {
    for (auto& [server, session] : sessions_) SSL_SESSION_free(session);
  }
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  // Keeps `session` (its reference passes here) as the one to resume for `server`.
  void Keep(const std::string& server, SSL_SESSION* session) {
    SSL_SESSION*& kept = sessions_[server];
    if (kept != nullptr) SSL_SESSION_free(kept);
    kept = session;
  }
  SSL_SESSION* Find(const std::string& server) const {
    const auto kept = sessions_.find(server);
    return kept == sessions_.end() ? nullptr : kept->second;
  }

 private:
  std::map<std::string, SSL_SESSION*> sessions_;
};

}  // namespace

struct TlsContext::Impl {
  // Declared first, so that it goes last, after the OpenSSL context that may still hand it one.
  SessionStore sessions;
  ssl::context context{ssl::context::tls_client};
  // The room for the socket's bytes under every session, which come one after another: one
  // allocation for all of them (see SocketLink).
  std::vector<char> received;
};

namespace {

// Where OpenSSL's handles carry ours: the context's Impl, and each session's server key.
int ContextSlot() {
  static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}
int ServerSlot() {
  static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return slot;
}

// OpenSSL hands over each session a server gives (with TLS 1.3 after the handshake, as tickets
// arrive): the newest is kept for the next connection to that server.
int KeepNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* store =
      static_cast<SessionStore*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextSlot()));
  const auto* server = static_cast<const std::string*>(SSL_get_ex_data(ssl, ServerSlot()));
  if (store == nullptr || server == nullptr || SSL_SESSION_is_resumable(session) != 1) return 0;
  store->Keep(*server, session);
  return 1;  // the reference is ours now
}

}  // namespace

TlsContext::TlsContext() : impl_(std::make_unique<Impl>()) {
  SSL_CTX* ctx = impl_->context.native_handle();
  // No older protocol, and no falling back to one: a server that offers only TLS 1.0 or 1.1
  // fails the handshake.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
    throw HttpError("cannot set up TLS: " + OpenSslErrorText(), HttpFailure::Tls);
  }
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Sessions are kept by us, per server, and never looked up by OpenSSL itself.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  if (ContextSlot() < 0 || ServerSlot() < 0 ||
      SSL_CTX_set_ex_data(ctx, ContextSlot(), &impl_->sessions) != 1) {
    throw HttpError("cannot set up TLS: " + OpenSslErrorText(), HttpFailure::Tls);
  }
  SSL_CTX_sess_set_new_cb(ctx, KeepNewSession);
  if (!LoadSystemTrustStore(ctx)) {
    throw HttpError("cannot load the system's trusted certificates: " + OpenSslErrorText(),
                    HttpFailure::Tls);
  }
}

TlsContext::~TlsContext() = default;

// OpenSSL reads and writes the socket itself, through a BIO of ours over the non-blocking Asio
// socket. A record holds at most 16 KiB and OpenSSL asks for each in two reads (its header,
// then the rest); the BIO serves them from one receive of up to the updater's receive block, so
// the socket is asked once for every block instead of once per record. (OpenSSL's own
// read-ahead would receive as much, but it moves what is left of its buffer to the front for
// every record.) The block is the client's RecvBufferSize.

namespace {

// What the BIO works on: the socket, the bytes received and not yet taken by OpenSSL, and why
// the last socket call failed, other than a wait.
struct SocketLink {
  SocketLink(asio::ip::tcp::socket& tcp, std::vector<char>& room, std::size_t block)
      : socket(tcp), received(room), receiveBlock(block) {}
  asio::ip::tcp::socket& socket;
  std::vector<char>& received;  // the context's; at least receiveBlock bytes from the first read on
  std::size_t receiveBlock;
  std::size_t begin = 0;
  std::size_t end = 0;
  error_code failure;
};

}  // namespace

struct TlsStream::Impl {
  Impl(asio::ip::tcp::socket& tcp, std::vector<char>& room, std::size_t block)
      : link(tcp, room, block), socket(tcp) {}
  ~Impl() {
    if (session == nullptr) return;
    // OpenSSL takes a session that was not ended by a closing alert for a broken one and bars
    // it from resumption. A connection the client closes itself, after a whole answer or
    // between requests, broke nothing: its end is marked as given, without sending it, so that
    // the session stays resumable. One that failed in TLS keeps OpenSSL's verdict.
    if (!failed && SSL_is_init_finished(session) == 1) {
      SSL_set_quiet_shutdown(session, 1);
      SSL_shutdown(session);
    }
    SSL_free(session);
  }

  // Runs `step` (an SSL call that returns 1 on success) until it has succeeded or failed,
  // waiting on the socket whenever OpenSSL wants to read or write; `done` runs through the
  // io_context in any case.
  void Drive(std::function<int()> step, Handler done);
  // The error of the SSL call that just returned something else than success.
  error_code ErrorOf(int result);

  SocketLink link;  // the BIO's
  asio::ip::tcp::socket& socket;
  SSL* session = nullptr;
  std::string server;   // "name:port", the key of its sessions in the context
  bool failed = false;  // an SSL call failed other than by waiting
};

namespace {

// The outcome of one socket call for the BIO: `n` bytes, or -1 with the retry flag when the
// socket would block, or -1 with the error kept in the link; a read at the stream's end gives 0.
int SocketResult(BIO* bio, SocketLink& link, bool reading, std::size_t n, const error_code& ec) {
  if (!ec) return static_cast<int>(n);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    reading ? BIO_set_retry_read(bio) : BIO_set_retry_write(bio);
    return -1;
  }
  if (reading && ec == asio::error::eof) return 0;
  link.failure = ec;
  return -1;
}

int BioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  SocketLink& link = *static_cast<SocketLink*>(BIO_get_data(bio));
  if (link.begin == link.end) {
    if (link.received.size() < link.receiveBlock) link.received.resize(link.receiveBlock);
    error_code ec;
    const std::size_t n =
        link.socket.read_some(asio::buffer(link.received.data(), link.receiveBlock), ec);
    if (ec) return SocketResult(bio, link, true, 0, ec);
    link.begin = 0;
    link.end = n;
  }
  const std::size_t n = std::min(link.end - link.begin, static_cast<std::size_t>(size));
  std::memcpy(data, link.received.data() + link.begin, n);
  link.begin += n;
  return static_cast<int>(n);
}

int BioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  SocketLink& link = *static_cast<SocketLink*>(BIO_get_data(bio));
  error_code ec;
  const std::size_t n =
      link.socket.write_some(asio::buffer(data, static_cast<std::size_t>(size)), ec);
  return SocketResult(bio, link, false, n, ec);
}

long BioControl(BIO*, int command, long, void*) {
  // Writes go to the socket at once: there is nothing to flush. Nothing else is supported.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "asio socket");
    if (m == nullptr || BIO_meth_set_read(m, BioRead) != 1 ||
        BIO_meth_set_write(m, BioWrite) != 1 || BIO_meth_set_ctrl(m, BioControl) != 1 ||
        BIO_meth_set_create(m, BioCreate) != 1) {
      throw HttpError("cannot set up TLS: " + OpenSslErrorText(), HttpFailure::Tls);
    }
    return m;
  }();
  return method;
}

}  // namespace

void TlsStream::Impl::Drive(std::function<int()> step, Handler done) {
  ERR_clear_error();
  link.failure = {};
  const int result = step();
  const int why = result == 1 ? SSL_ERROR_NONE : SSL_get_error(session, result);
  if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
    socket.async_wait(
        why == SSL_ERROR_WANT_READ ? asio::socket_base::wait_read : asio::socket_base::wait_write,
        [this, step = std::move(step), done = std::move(done)](const error_code& ec) mutable {
          // A cancelled wait (the connection closed) may outlive the stream.
          if (ec) return done(ec);
          Drive(std::move(step), std::move(done));
        });
    return;
  }
  const error_code ec = why == SSL_ERROR_NONE ? error_code() : ErrorOf(result);
  asio::post(socket.get_executor(), [done = std::move(done), ec] { done(ec); });
}

error_code TlsStream::Impl::ErrorOf(int result) {
  const int why = SSL_get_error(session, result);
  // The server's closing alert ends the session in order: no failure.
  if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE && why != SSL_ERROR_ZERO_RETURN)
    failed = true;
  switch (why) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
      return asio::error::would_block;
    case SSL_ERROR_ZERO_RETURN:  // the server's closing alert: the session ended in order
      return asio::error::eof;
    case SSL_ERROR_SSL: {
      const unsigned long code = ERR_get_error();
      // The connection ended without the closing alert: what came may have been cut.
      if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return ssl::error::stream_truncated;
      return error_code(static_cast<int>(code), asio::error::get_ssl_category());
    }
    default:
      if (link.failure) return link.failure;
      return ssl::error::stream_truncated;
  }
}

TlsStream::TlsStream(TlsContext& context, asio::ip::tcp::socket& socket, const std::string& host,
                     std::size_t receiveBlock)
    : impl_(std::make_unique<Impl>(socket, context.impl_->received,
                                   std::max<std::size_t>(receiveBlock, 1))) {
  SSL* session = SSL_new(context.impl_->context.native_handle());
  BIO* bio = session != nullptr ? BIO_new(SocketBioMethod()) : nullptr;
  if (bio == nullptr) {
    if (session != nullptr) SSL_free(session);
    throw HttpError("cannot set up TLS: " + OpenSslErrorText(), HttpFailure::Tls);
  }
  impl_->session = session;
  error_code noPort;
  impl_->server = host + ":" + std::to_string(socket.remote_endpoint(noPort).port());
  SSL_set_ex_data(session, ServerSlot(), &impl_->server);
  // Offered only; a server that does not take it up makes a full handshake.
  if (SSL_SESSION* kept = context.impl_->sessions.Find(impl_->server))
    SSL_set_session(session, kept);
  BIO_set_data(bio, &impl_->link);
  SSL_set_bio(session, bio, bio);
  SSL_set_connect_state(session);

  X509_VERIFY_PARAM* check = SSL_get0_param(session);
  error_code notAnAddress;
  asio::ip::make_address(host, notAnAddress);
  bool named = false;
  if (notAnAddress) {
    // The server name goes out with the greeting, so a server with several names shows the
    // right certificate; a wildcard stands for one whole label only. The name must be among
    // the certificate's subject alternative names: the old fallback to the subject's common
    // name is refused, as browsers refuse it.
    X509_VERIFY_PARAM_set_hostflags(
        check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    named = X509_VERIFY_PARAM_set1_host(check, host.c_str(), host.size()) == 1 &&
            SSL_set_tlsext_host_name(session, host.c_str()) == 1;
  } else {
    // An IP address is never sent as a server name; the certificate must list it.
    named = X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str()) == 1;
  }
  if (!named)
    throw HttpError("cannot check the server's name " + host + ": " + OpenSslErrorText(),
                    HttpFailure::Tls);
}

TlsStream::~TlsStream() = default;

void TlsStream::AsyncHandshake(Handler done) {
  SSL* session = impl_->session;
  impl_->Drive([session] { return SSL_connect(session); }, std::move(done));
}

void TlsStream::AsyncWrite(std::string_view data, Handler done) {
  // The same bytes go to every retry of the write, as OpenSSL wants; they stay the caller's.
  SSL* session = impl_->session;
  impl_->Drive(
      [session, data] {
        std::size_t written = 0;
        return data.empty() ? 1 : SSL_write_ex(session, data.data(), data.size(), &written);
      },
      std::move(done));
}

std::size_t TlsStream::ReadSome(char* data, std::size_t size, error_code& ec) {
  if (!impl_->socket.is_open()) {
    ec = asio::error::bad_descriptor;
    return 0;
  }
  // A record holds at most 16 KiB; taking every one that waits fills the caller's block as a
  // plain connection would.
  std::size_t total = 0;
  ec = {};
  while (total < size) {
    ERR_clear_error();
    impl_->link.failure = {};
    std::size_t got = 0;
    const int result = SSL_read_ex(impl_->session, data + total, size - total, &got);
    if (result != 1) {
      ec = impl_->ErrorOf(result);
      break;
    }
    total += got;
  }
  // What was taken counts; a wait, an end or an error shows again at the next call.
  if (total > 0) ec = {};
  return total;
}

bool TlsStream::HasUnreadBytes() const {
  return impl_->link.begin != impl_->link.end || SSL_pending(impl_->session) > 0;
}

bool TlsStream::Resumed() const { return SSL_session_reused(impl_->session) == 1; }

std::string TlsStream::VerifyFailure() const {
  SSL* session = impl_->session;
  const long result = SSL_get_verify_result(session);
  if (result == X509_V_OK) return std::string();
  std::string why = X509_verify_cert_error_string(result);
  if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    // A certificate that names its host in the subject only looks right to an older client;
    // say so, or the mismatch makes no sense to whoever reads it.
    // A refused handshake keeps the chain the server sent, its own certificate first.
    STACK_OF(X509)* chain = SSL_get_peer_cert_chain(session);
    X509* certificate =
        chain != nullptr && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
    if (certificate != nullptr && X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1) < 0)
      why += ": the certificate has no subject alternative name";
  }
  return why;
}

}  // namespace net

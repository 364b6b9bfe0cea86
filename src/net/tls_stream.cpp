#include "net/tls_stream.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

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

struct TlsContext::Impl {
  ssl::context context{ssl::context::tls_client};
};

TlsContext::TlsContext() : impl_(std::make_unique<Impl>()) {
  SSL_CTX* ctx = impl_->context.native_handle();
  // No older protocol, and no falling back to one: a server that offers only TLS 1.0 or 1.1
  // fails the handshake.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
    throw HttpError("cannot set up TLS: " + OpenSslErrorText(), HttpFailure::Tls);
  }
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (!LoadSystemTrustStore(ctx)) {
    throw HttpError("cannot load the system's trusted certificates: " + OpenSslErrorText(),
                    HttpFailure::Tls);
  }
}

TlsContext::~TlsContext() = default;

struct TlsStream::Impl {
  Impl(ssl::context& context, asio::ip::tcp::socket& socket) : stream(socket, context) {}
  boost::beast::ssl_stream<asio::ip::tcp::socket&> stream;
};

TlsStream::TlsStream(TlsContext& context, asio::ip::tcp::socket& socket, const std::string& host)
    : impl_(std::make_unique<Impl>(context.impl_->context, socket)) {
  SSL* session = impl_->stream.native_handle();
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
  impl_->stream.async_handshake(ssl::stream_base::client, std::move(done));
}

void TlsStream::AsyncWrite(std::string_view data, Handler done) {
  asio::async_write(impl_->stream, asio::buffer(data.data(), data.size()),
                    [done = std::move(done)](const error_code& ec, std::size_t) { done(ec); });
}

std::size_t TlsStream::ReadSome(char* data, std::size_t size, error_code& ec) {
  // A record holds at most 16 KiB; taking every one that waits fills the caller's block as a
  // plain connection would.
  std::size_t total = 0;
  while (total < size) {
    total += impl_->stream.read_some(asio::buffer(data + total, size - total), ec);
    if (ec) break;
  }
  // What was taken counts; a wait, an end or an error shows again at the next call.
  if (total > 0) ec = {};
  return total;
}

std::string TlsStream::VerifyFailure() const {
  SSL* session = impl_->stream.native_handle();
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

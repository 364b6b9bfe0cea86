#include "net/tls_trust.h"

namespace net {

// OpenSSL's default file and folder, as the system's packages keep them up to date; the
// environment's SSL_CERT_FILE and SSL_CERT_DIR take their place, as in every OpenSSL program.
bool LoadSystemTrustStore(SSL_CTX* context) {
  return SSL_CTX_set_default_verify_paths(context) == 1;
}

}  // namespace net

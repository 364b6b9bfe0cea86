// The system's trust store, loaded into an OpenSSL client context; one implementation per
// platform.
#pragma once

#include <openssl/ssl.h>

namespace net {

// Returns false when the store could not be loaded.
bool LoadSystemTrustStore(SSL_CTX* context);

}  // namespace net

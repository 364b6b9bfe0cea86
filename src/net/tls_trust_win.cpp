#include "os/windows_win.h"
// windows_win.h comes first: wincrypt.h needs the base Windows types. OpenSSL comes after
// wincrypt.h, whose macros of the same names as OpenSSL's types it takes away again.
#include <wincrypt.h>

#include <openssl/x509.h>

#include "net/tls_trust.h"

namespace net {

// The certificates of the system's "ROOT" store, the one Windows itself trusts, each copied into
// OpenSSL's store. One that OpenSSL cannot read is left out; the others still count.
bool LoadSystemTrustStore(SSL_CTX* context) {
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  HCERTSTORE system = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr || system == nullptr) return false;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(system, certificate)) != nullptr) {
    const unsigned char* der = certificate->pbCertEncoded;
    X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded));
    if (x509 != nullptr) {
      X509_STORE_add_cert(store, x509);  // fails only for a duplicate
      X509_free(x509);
    }
  }
  CertCloseStore(system, 0);
  return true;
}

}  // namespace net

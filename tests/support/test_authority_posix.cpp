#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

#include "test_authority.h"

namespace test_support {

TestAuthority::TestAuthority() {
  const std::string command = std::string("'") + TEST_SUPPORT_MAKE_AUTHORITY + "' '" +
                              folder_.path().string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make the test authority");
  // OpenSSL reads these when a client loads its default trust; the system's store stays out.
  setenv("SSL_CERT_FILE", File("authority.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", folder_.path().c_str(), 1);
}

TestAuthority::~TestAuthority() {
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
}

}  // namespace test_support

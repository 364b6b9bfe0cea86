# OpenSSL for the libraries that use it: updater_crypto (libcrypto: the list's signatures) and
# updater_ssl (libssl with it: TLS). On Windows they are static libraries built for mingw-w64 by
# scripts/build-openssl-mingw, so that the programs still need no DLL beside them; elsewhere the
# system's OpenSSL 3.
add_library(updater_crypto INTERFACE)
add_library(updater_ssl INTERFACE)
if(WIN32)
  set(UPDATER_OPENSSL_MINGW ${PROJECT_BINARY_DIR}/openssl-mingw CACHE PATH
      "OpenSSL built for mingw-w64 by scripts/build-openssl-mingw")
  if(NOT EXISTS ${UPDATER_OPENSSL_MINGW}/lib/libssl.a)
    message(FATAL_ERROR "No OpenSSL for Windows in ${UPDATER_OPENSSL_MINGW}: run "
                        "scripts/build-openssl-mingw ${PROJECT_BINARY_DIR} first")
  endif()
  # Imported as libraries, so that the link puts libssl before the libcrypto it needs.
  add_library(updater_openssl_crypto STATIC IMPORTED)
  set_target_properties(updater_openssl_crypto PROPERTIES
                        IMPORTED_LOCATION ${UPDATER_OPENSSL_MINGW}/lib/libcrypto.a)
  target_include_directories(updater_openssl_crypto SYSTEM INTERFACE ${UPDATER_OPENSSL_MINGW}/include)
  # libcrypto's randomness comes through bcrypt, its system store through crypt32.
  target_link_libraries(updater_openssl_crypto INTERFACE crypt32 bcrypt ws2_32)
  add_library(updater_openssl_ssl STATIC IMPORTED)
  set_target_properties(updater_openssl_ssl PROPERTIES
                        IMPORTED_LOCATION ${UPDATER_OPENSSL_MINGW}/lib/libssl.a)
  target_link_libraries(updater_openssl_ssl INTERFACE updater_openssl_crypto)
  target_link_libraries(updater_crypto INTERFACE updater_openssl_crypto)
  target_link_libraries(updater_ssl INTERFACE updater_openssl_ssl)
else()
  find_package(OpenSSL 3 REQUIRED COMPONENTS SSL Crypto)
  target_link_libraries(updater_crypto INTERFACE OpenSSL::Crypto)
  target_link_libraries(updater_ssl INTERFACE OpenSSL::SSL updater_crypto)
endif()

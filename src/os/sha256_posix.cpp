/*
 * Hashes through one libcrypto digest context per hasher: the constructor starts it, Update feeds
 * it, Finish ends and restarts it, and Peek ends a copy instead. A step the library refuses
 * becomes a std::runtime_error.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "os/sha256.h"

namespace os {

struct Sha256Hasher::State {
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

namespace {

// Also checks for null, which is how EVP_MD_CTX_new reports a failed allocation. Finish calls this
// again, as a finalised context takes no more data until it is initialised anew.
void Begin(EVP_MD_CTX* context) {
  if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

}  // namespace

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) { Begin(state_->context.get()); }
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::Update(const void* data, std::size_t size) {
  if (size > 0 && EVP_DigestUpdate(state_->context.get(), data, size) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

util::Sha256Digest Sha256Hasher::Finish() {
  util::Sha256Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 final step failed");
  }
  Begin(state_->context.get());
  return digest;
}

util::Sha256Digest Sha256Hasher::Peek() const {
  // Finalising would end the running context, so only this copy is finalised; its owner frees it
  // on the throwing path too.
  const std::unique_ptr<EVP_MD_CTX, State::Free> copy{EVP_MD_CTX_new()};
  util::Sha256Digest digest{};
  unsigned int length = 0;
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), state_->context.get()) != 1 ||
      EVP_DigestFinal_ex(copy.get(), digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 final step failed");
  }
  return digest;
}

}  // namespace os

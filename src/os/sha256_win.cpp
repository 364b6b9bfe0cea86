#include "os/windows_win.h"
// windows_win.h comes first: bcrypt.h needs the base Windows types.
#include <bcrypt.h>

#include <stdexcept>

#include "os/sha256.h"

namespace os {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

// CNG keeps the algorithm provider and the hash object apart; the hash is reusable, so Finish
// leaves it ready for the next body.
struct Sha256Hasher::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::uint64_t length = 0;

  State() {
    if (!Ok(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0,
                             BCRYPT_HASH_REUSABLE_FLAG))) {
      // A constructor that throws gets no destructor call, so a provider opened before the hash
      // failed is closed here.
      Release();
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  ~State() { Release(); }
  void Release() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    hash = nullptr;
    algorithm = nullptr;
  }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    if (!Ok(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0))) {
      throw std::runtime_error("SHA-256 update failed");
    }
    bytes += piece;
    size -= piece;
    state_->length += piece;
  }
}

util::Sha256Digest Sha256Hasher::Finish() {
  util::Sha256Digest digest{};
  if (!Ok(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    throw std::runtime_error("SHA-256 final step failed");
  }
  state_->length = 0;
  return digest;
}

util::Sha256Digest Sha256Hasher::Peek() const {
  BCRYPT_HASH_HANDLE copy = nullptr;
  util::Sha256Digest digest{};
  const bool ok = Ok(BCryptDuplicateHash(state_->hash, &copy, nullptr, 0, 0)) &&
                  Ok(BCryptFinishHash(copy, digest.data(), static_cast<ULONG>(digest.size()), 0));
  // Destroyed before the throw, so a failed finish does not leak the duplicate; it stays null when
  // duplication itself failed.
  if (copy) BCryptDestroyHash(copy);
  if (!ok) throw std::runtime_error("SHA-256 final step failed");
  return digest;
}

std::uint64_t Sha256Hasher::Length() const { return state_->length; }

// CNG can copy a hash object but never hands out its state: a part is hashed from its bytes.
std::optional<std::string> Sha256Hasher::SavedState() const { return std::nullopt; }

std::optional<Sha256Hasher> Sha256Hasher::FromSavedState(std::string_view) { return std::nullopt; }

}  // namespace os

// OpenSSL's SHA-256 through its own context rather than EVP's: the same code underneath (the
// processor's SHA instructions where it has them), and a state that can be written down and
// taken up again, so that a kept part is never read back to go on hashing it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>

#include "os/sha256.h"

namespace os {

struct Sha256Hasher::State {
  SHA256_CTX context{};
  std::uint64_t length = 0;
};

namespace {

void Begin(SHA256_CTX& context) {
  if (SHA256_Init(&context) != 1) throw std::runtime_error("SHA-256 is not available");
}

// A saved state: a mark, the bytes hashed (8, little-endian), the eight chaining words (4 each,
// little-endian), then the bytes of the block not yet complete (the length modulo 64).
constexpr char kSavedMark[] = "S256";
constexpr std::size_t kMarkBytes = sizeof kSavedMark - 1;
constexpr std::size_t kFixedBytes = kMarkBytes + 8 + 8 * 4;

void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLittle(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(in[at + i]);
  return value;
}

}  // namespace

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) { Begin(state_->context); }
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (SHA256_Update(&state_->context, data, size) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
  state_->length += size;
}

util::Sha256Digest Sha256Hasher::Finish() {
  util::Sha256Digest digest{};
  if (SHA256_Final(digest.data(), &state_->context) != 1) {
    throw std::runtime_error("SHA-256 final step failed");
  }
  Begin(state_->context);
  state_->length = 0;
  return digest;
}

util::Sha256Digest Sha256Hasher::Peek() const {
  SHA256_CTX copy = state_->context;
  util::Sha256Digest digest{};
  if (SHA256_Final(digest.data(), &copy) != 1) {
    throw std::runtime_error("SHA-256 final step failed");
  }
  return digest;
}

std::uint64_t Sha256Hasher::Length() const { return state_->length; }

std::optional<std::string> Sha256Hasher::SavedState() const {
  const SHA256_CTX& context = state_->context;
  const std::size_t pending = state_->length % SHA256_CBLOCK;
  if (context.num != pending) return std::nullopt;
  std::string saved(kSavedMark, kMarkBytes);
  PutLittle(saved, state_->length, 8);
  for (const SHA_LONG word : context.h) PutLittle(saved, word, 4);
  saved.append(reinterpret_cast<const char*>(context.data), pending);
  return saved;
}

std::optional<Sha256Hasher> Sha256Hasher::FromSavedState(std::string_view saved) {
  if (saved.size() < kFixedBytes || saved.substr(0, kMarkBytes) != kSavedMark) return std::nullopt;
  const std::uint64_t length = GetLittle(saved, kMarkBytes, 8);
  const std::size_t pending = length % SHA256_CBLOCK;
  // SHA-256 counts bits in 64 bits: no longer input than that.
  if (saved.size() != kFixedBytes + pending || length >> 61 != 0) return std::nullopt;
  Sha256Hasher hasher;
  SHA256_CTX& context = hasher.state_->context;
  for (int i = 0; i < 8; ++i) {
    context.h[i] = static_cast<SHA_LONG>(GetLittle(saved, kMarkBytes + 8 + 4 * i, 4));
  }
  const std::uint64_t bits = length << 3;
  context.Nl = static_cast<SHA_LONG>(bits & 0xFFFFFFFFu);
  context.Nh = static_cast<SHA_LONG>(bits >> 32);
  std::memcpy(context.data, saved.data() + kFixedBytes, pending);
  context.num = static_cast<unsigned int>(pending);
  hasher.state_->length = length;
  return hasher;
}

}  // namespace os

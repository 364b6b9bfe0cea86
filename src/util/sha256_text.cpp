#include "util/sha256_text.h"

#include "util/hex.h"

namespace util {

namespace {

constexpr std::string_view kPrefix = "sha256:";

}  // namespace

std::optional<Sha256Digest> ParseSha256Field(std::string_view field) {
  if (field.size() != kPrefix.size() + 64 || field.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  Sha256Digest digest{};
  if (!HexToBytes(field.substr(kPrefix.size()), digest.data())) return std::nullopt;
  return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) { return HexOf(digest.data(), digest.size()); }

std::string Sha256Field(const Sha256Digest& digest) {
  return std::string(kPrefix) + Sha256Hex(digest);
}

}  // namespace util

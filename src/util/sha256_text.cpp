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
  const std::string_view digits = field.substr(kPrefix.size());
  Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigitValue(digits[2 * i]);
    const int low = HexDigitValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

std::string Sha256Hex(const Sha256Digest& digest) { return HexOf(digest.data(), digest.size()); }

std::string Sha256Field(const Sha256Digest& digest) {
  return std::string(kPrefix) + Sha256Hex(digest);
}

}  // namespace util

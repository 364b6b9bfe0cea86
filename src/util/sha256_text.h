// The text form of a SHA-256 digest as an update list carries it: "sha256:" followed by 64
// hexadecimal digits, either case.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest a field names, or nothing when the field is not exactly "sha256:" and 64 hex digits.
std::optional<Sha256Digest> ParseSha256Field(std::string_view field);

// 64 lower-case hex digits.
std::string Sha256Hex(const Sha256Digest& digest);

// The field as a list line carries it: "sha256:" and the lower-case digits.
std::string Sha256Field(const Sha256Digest& digest);

}  // namespace util

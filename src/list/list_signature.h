// The signature an update list carries in its last line: ";sig:ed25519:" and the 128 hex digits
// of the Ed25519 signature of every byte before that line. To a reader that knows nothing of
// it, the line is a comment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace list {

inline constexpr std::string_view kListSignaturePrefix = ";sig:ed25519:";
// What begins a signature line of any kind; only one, the last line, may.
inline constexpr std::string_view kAnySignaturePrefix = ";sig:";

using ListKey = std::array<std::uint8_t, 32>;        // an Ed25519 public key
using ListSignature = std::array<std::uint8_t, 64>;  // an Ed25519 signature

// The key 64 hex digits (either case) write, or nothing.
std::optional<ListKey> ListKeyFromHex(std::string_view hex);

// How a list's text splits around its last line.
struct SignatureLayout {
  std::string_view signedBytes;       // every byte before the last line
  std::string_view lastLine;          // the last line, without its line end
  bool lastIsSignature = false;       // the last line begins with kAnySignaturePrefix
  std::size_t earlierSignatures = 0;  // other lines that begin with it
};
SignatureLayout LayoutOf(std::string_view text);

enum class SignatureCheck {
  Valid,
  Missing,    // no signature line at all
  NotLast,    // a signature line, but not as the last line
  Repeated,   // more than one signature line
  Malformed,  // the last line is no ";sig:ed25519:" line with 128 hex digits
  Invalid,    // the signature does not fit the key and the bytes before it
};
SignatureCheck CheckSignature(std::string_view text, const ListKey& key);

// Why a list with this outcome is refused, for the status label's hint and the kit.
const char* SignatureCheckText(SignatureCheck check);

}  // namespace list

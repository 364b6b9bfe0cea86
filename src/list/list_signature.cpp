#include "list/list_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "util/hex.h"
#include "util/lines.h"

namespace list {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Verify(const ListKey& key, std::string_view message, const ListSignature& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!publicKey || !context) return false;
  // Ed25519 hashes the message itself: no digest is named, and the message goes in one piece.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

std::optional<ListKey> ListKeyFromHex(std::string_view hex) {
  const auto bytes = util::BytesFromHex(hex);
  if (!bytes || bytes->size() != ListKey().size()) return std::nullopt;
  ListKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

SignatureLayout LayoutOf(std::string_view text) {
  // As the list reader counts lines: a line end at the very end adds no empty line.
  std::vector<std::string_view> lines = util::SplitLines(text);
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  SignatureLayout layout;
  layout.lastLine = lines.back();
  layout.signedBytes = text.substr(0, static_cast<std::size_t>(lines.back().data() - text.data()));
  layout.lastIsSignature = StartsWith(layout.lastLine, kAnySignaturePrefix);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (StartsWith(lines[i], kAnySignaturePrefix)) ++layout.earlierSignatures;
  }
  return layout;
}

SignatureCheck CheckSignature(std::string_view text, const ListKey& key) {
  const SignatureLayout layout = LayoutOf(text);
  const std::size_t lines = layout.earlierSignatures + (layout.lastIsSignature ? 1 : 0);
  if (lines == 0) return SignatureCheck::Missing;
  if (lines > 1) return SignatureCheck::Repeated;
  if (!layout.lastIsSignature) return SignatureCheck::NotLast;
  if (!StartsWith(layout.lastLine, kListSignaturePrefix)) return SignatureCheck::Malformed;
  const auto bytes = util::BytesFromHex(layout.lastLine.substr(kListSignaturePrefix.size()));
  if (!bytes || bytes->size() != ListSignature().size()) return SignatureCheck::Malformed;
  ListSignature signature;
  std::copy(bytes->begin(), bytes->end(), signature.begin());
  return Verify(key, layout.signedBytes, signature) ? SignatureCheck::Valid
                                                    : SignatureCheck::Invalid;
}

const char* SignatureCheckText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Valid:
      return "the list's signature is valid";
    case SignatureCheck::Missing:
      return "the list is not signed";
    case SignatureCheck::NotLast:
      return "the list's signature line is not its last line";
    case SignatureCheck::Repeated:
      return "the list has more than one signature line";
    case SignatureCheck::Malformed:
      return "the list's signature line is not \";sig:ed25519:\" and 128 hex digits";
    case SignatureCheck::Invalid:
      return "the list's signature does not match its key and its content";
  }
  return "the list's signature cannot be checked";
}

}  // namespace list

// The operator's signing key for update lists: made, read back, and used to sign a list's text.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "list/list_signature.h"

namespace kit {

class SigningKey {
 public:
  // Reads an Ed25519 private key in PEM form; throws std::runtime_error.
  static SigningKey Read(const std::filesystem::path& file);
  // Makes a new key pair and writes the private key to `file` (PEM, readable by its owner only).
  // Throws std::runtime_error, also when `file` exists already, which is left as it was.
  static SigningKey Generate(const std::filesystem::path& file);

  ~SigningKey();
  SigningKey(SigningKey&& other) noexcept;
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  list::ListKey PublicKey() const;
  std::string PublicKeyHex() const;  // as UPDATE_LIST_KEY and release --list-key take it
  list::ListSignature Sign(std::string_view bytes) const;

 private:
  explicit SigningKey(void* key) : key_(key) {}
  void* key_;  // EVP_PKEY*
};

// `text` without its signature line: the signature line that is its last line, if any, goes.
// Throws std::runtime_error when another line is a signature line, which no list may carry.
std::string WithoutSignature(std::string_view text);

// `text` signed by `key`: any signature line it ends with replaced, a line end added to its
// last line when it has none, then the signature line and CR LF.
std::string SignedList(std::string_view text, const SigningKey& key);

}  // namespace kit

#include "kit/list_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "kit/name_rules.h"
#include "os/files.h"
#include "util/hex.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

EVP_PKEY* AsKey(void* key) { return static_cast<EVP_PKEY*>(key); }

}  // namespace

SigningKey SigningKey::Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open the key " + PathToUtf8(file));
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (key == nullptr || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    throw std::runtime_error(PathToUtf8(file) + " holds no Ed25519 private key in PEM form");
  }
  return SigningKey(key);
}

SigningKey SigningKey::Generate(const fs::path& file) {
  EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (made == nullptr) throw std::runtime_error("cannot make an Ed25519 key");
  SigningKey key(made);
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr ||
      PEM_write_bio_PrivateKey(bio, made, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    BIO_free(bio);
    throw std::runtime_error("cannot write the key in PEM form");
  }
  char* pem = nullptr;
  const long size = BIO_get_mem_data(bio, &pem);
  const std::string text(pem, static_cast<std::size_t>(size));
  BIO_free(bio);

  // Never over an existing key: that one may be the only copy of what players trust.
  os::OutputFile out = os::OutputFile::CreateNew(file);
  if (!out.IsOpen())
    throw std::runtime_error(PathToUtf8(file) + " exists already; it is left as it was");
  std::error_code error;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                  error);
  try {
    if (error) throw std::runtime_error("cannot make " + PathToUtf8(file) + " private");
    out.Write(text.data(), text.size());
    out.CloseDurably();
  } catch (...) {
    out = os::OutputFile();
    fs::remove(file, error);
    throw;
  }
  return key;
}

SigningKey::~SigningKey() { EVP_PKEY_free(AsKey(key_)); }

SigningKey::SigningKey(SigningKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

list::ListKey SigningKey::PublicKey() const {
  list::ListKey raw{};
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(AsKey(key_), raw.data(), &size) != 1 || size != raw.size())
    throw std::runtime_error("cannot read the public key");
  return raw;
}

std::string SigningKey::PublicKeyHex() const {
  const list::ListKey raw = PublicKey();
  return util::HexOf(raw.data(), raw.size());
}

list::ListSignature SigningKey::Sign(std::string_view bytes) const {
  list::ListSignature signature{};
  std::size_t size = signature.size();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool signedOk =
      context != nullptr &&
      EVP_DigestSignInit(context, nullptr, nullptr, nullptr, AsKey(key_)) == 1 &&
      EVP_DigestSign(context, signature.data(), &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!signedOk || size != signature.size()) throw std::runtime_error("cannot sign the list");
  return signature;
}

std::string WithoutSignature(std::string_view text) {
  const list::SignatureLayout layout = list::LayoutOf(text);
  if (layout.earlierSignatures > 0)
    throw std::runtime_error(
        "the list has a signature line before its last line; remove it, then sign again");
  return std::string(layout.lastIsSignature ? layout.signedBytes : text);
}

std::string SignedList(std::string_view text, const SigningKey& key) {
  std::string body = WithoutSignature(text);
  if (!body.empty() && body.back() != '\n' && body.back() != '\r') body += "\r\n";
  const list::ListSignature signature = key.Sign(body);
  return body + std::string(list::kListSignaturePrefix) +
         util::HexOf(signature.data(), signature.size()) + "\r\n";
}

}  // namespace kit

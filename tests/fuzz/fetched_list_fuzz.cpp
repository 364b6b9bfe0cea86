// The list a list line brings: any bytes the server gives, read for its signature line, and the
// same bytes signed by a key, which must then pass the check and meet the same rules as before.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "list/list_renewal.h"
#include "util/hex.h"

namespace {

EVP_PKEY* FixedKey() {
  static const unsigned char kPrivate[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                             12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                             23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  static EVP_PKEY* key =
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kPrivate, sizeof kPrivate);
  return key;
}

list::ListKey PublicKey() {
  list::ListKey raw{};
  std::size_t size = raw.size();
  EVP_PKEY_get_raw_public_key(FixedKey(), raw.data(), &size);
  return raw;
}

std::string SignatureLine(const std::string& body) {
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, FixedKey());
  EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(body.data()),
                 body.size());
  EVP_MD_CTX_free(context);
  return std::string(list::kListSignaturePrefix) + util::HexOf(signature, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::string running = "3,list/l.txt,Didazuz/UpFileList.txt\r\n3,a,a.dat\r\n";
  static const list::ListKey key = PublicKey();

  const list::SignatureLayout layout = list::LayoutOf(text);
  FUZZ_CHECK(layout.signedBytes.data() == text.data() && layout.signedBytes.size() <= text.size());
  FUZZ_CHECK(text.substr(layout.signedBytes.size(), layout.lastLine.size()) == layout.lastLine);
  FUZZ_CHECK(layout.lastLine.find_first_of("\r\n") == std::string_view::npos);
  const std::string_view after = text.substr(layout.signedBytes.size() + layout.lastLine.size());
  FUZZ_CHECK(after.empty() || after == "\r\n" || after == "\n" || after == "\r");
  list::RefusalOfFetchedList(text, running, key);

  if (layout.lastIsSignature || layout.earlierSignatures > 0) return 0;
  std::string body(text);
  if (!body.empty() && body.back() != '\n' && body.back() != '\r') body += "\r\n";
  const std::string signedList = body + SignatureLine(body) + "\r\n";
  FUZZ_CHECK(list::CheckSignature(signedList, key) == list::SignatureCheck::Valid);
  FUZZ_CHECK(list::RefusalOfFetchedList(signedList, running, key) ==
             list::RefusalOfFetchedList(body, running, std::nullopt));
  return 0;
}

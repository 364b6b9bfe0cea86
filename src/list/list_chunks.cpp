#include "list/list_chunks.h"

#include "list/update_list.h"
#include "util/hex.h"

namespace list {
namespace {

constexpr std::size_t kDigestDigits = 64;

bool LowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string ChunksLine(const util::Sha256Digest& digest) {
  return std::string(kChunksPrefix) + util::Sha256Hex(digest);
}

std::set<util::Sha256Digest> ChunkedDigestsOf(std::string_view text) {
  std::set<util::Sha256Digest> digests;
  ForEachListLine(text, "", [&](const ListLine& line) {
    if (line.kind != ListLineKind::Comment) return;
    if (line.text.size() != kChunksPrefix.size() + kDigestDigits ||
        line.text.substr(0, kChunksPrefix.size()) != kChunksPrefix) {
      return;
    }
    const std::string_view digits = line.text.substr(kChunksPrefix.size());
    util::Sha256Digest digest{};
    if (LowerHex(digits) && util::HexToBytes(digits, digest.data())) digests.insert(digest);
  });
  return digests;
}

}  // namespace list

/*
 * Hashes a whole text through a fresh hasher on each call.
 */
#include "os/sha256.h"

namespace os {

// An empty text is valid: Update then feeds nothing.
util::Sha256Digest Sha256Of(std::string_view text) {
  Sha256Hasher hasher;
  hasher.Update(text.data(), text.size());
  return hasher.Finish();
}

std::string Sha256HexOf(std::string_view text) { return util::Sha256Hex(Sha256Of(text)); }

}  // namespace os

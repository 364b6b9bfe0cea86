// SHA-256 through the platform's own library (CNG on Windows, OpenSSL's libcrypto elsewhere),
// fed piece by piece as a body arrives, so a file is never read a second time to check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/sha256_text.h"

namespace os {

class Sha256Hasher {
 public:
  Sha256Hasher();  // throws std::runtime_error when the library refuses
  ~Sha256Hasher();
  Sha256Hasher(Sha256Hasher&&) noexcept;
  Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

  void Update(const void* data, std::size_t size);
  // The digest of everything fed so far; the hasher then starts afresh.
  util::Sha256Digest Finish();
  // The digest of everything fed so far, the hasher going on as it was.
  util::Sha256Digest Peek() const;
  // The bytes fed since the start (or the last Finish).
  std::uint64_t Length() const;

  // The hashing so far written down, for FromSavedState to go on from later, in another run;
  // std::nullopt where the platform's library keeps its state to itself (CNG on Windows).
  std::optional<std::string> SavedState() const;
  // A hasher that goes on where the saved one stopped; std::nullopt for anything SavedState
  // did not write, or where no state can be taken up.
  static std::optional<Sha256Hasher> FromSavedState(std::string_view saved);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of a text held whole, and the same as 64 lower-case hex digits; throw
// std::runtime_error when the library refuses.
util::Sha256Digest Sha256Of(std::string_view text);
std::string Sha256HexOf(std::string_view text);

}  // namespace os

// Where a response's body goes: straight from the client's receive buffer to the file being
// received, hashed on the way when the list names the file's digest, so that the file is
// checked without being read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/http_types.h"
#include "os/files.h"
#include "os/hash_worker.h"
#include "os/part_hash_state.h"
#include "os/replacement.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

namespace update {

// The body into a new file. When asked, it keeps the body too, up to `kept`'s limit (the list
// reader's); a longer body fails the transfer.
class FileSink : public net::OutputStream {
 public:
  FileSink(os::OutputFile& file, bool hashed, std::string* kept, std::uint64_t& bytes);
  void Write(const char* data, std::size_t size) override;
  // The digest of the body received, when it was hashed.
  std::optional<util::Sha256Digest> Digest();

 private:
  os::OutputFile& file_;
  std::string* kept_;
  std::uint64_t& bytes_;
  std::optional<os::Sha256Hasher> hasher_;
};

// The body appended to a kept part, hashed beside the receiving after what the part held; a
// body that starts the content over empties the part and the hash first. After each block the
// hashing reached so far is written down beside the part, bound to the part as it stands.
class PartSink : public net::OutputStream {
 public:
  // `held`: the bytes the part holds now, before the response; `hasher` goes on from them.
  // `kept` is called before each block after the first, with the bytes kept so far.
  PartSink(os::KeptPartReplacement& part, std::uint64_t held, os::HashWorker& hasher,
           os::PartHashState& hashState, std::function<void(std::uint64_t kept)> kept);
  void Begin(std::uint64_t start) override;
  void Write(const char* data, std::size_t size) override;
  std::uint64_t Started() const { return started_; }
  // Whether the part could not take a block (a full disk): going on would only fail again.
  bool WriteFailed() const { return writeFailed_; }
  std::uint64_t Received() const { return received_; }
  // After a transfer that stopped with the part kept: waits for the hashing to catch up and
  // writes down the state of the whole part, so that the next attempt reads none of it back
  // (beyond os::kHashInlineBytes: a smaller part is read back as before).
  void KeepHashing();

 private:
  os::KeptPartReplacement& part_;
  std::uint64_t held_;
  os::HashWorker& hasher_;
  os::PartHashState& hashState_;
  std::uint64_t stateLength_ = 0;  // the bytes the state written down last covers
  std::function<void(std::uint64_t)> kept_;
  std::uint64_t started_ = 0;
  std::uint64_t received_ = 0;
  bool writeFailed_ = false;
};

}  // namespace update

#include "update/body_sinks.h"

#include <stdexcept>
#include <utility>

#include "list/list_read.h"
#include "os/file_stamp.h"

namespace update {

FileSink::FileSink(os::OutputFile& file, bool hashed, std::string* kept, std::uint64_t& bytes)
    : file_(file), kept_(kept), bytes_(bytes) {
  if (hashed) hasher_.emplace();
}

void FileSink::Write(const char* data, std::size_t size) {
  if (kept_) {
    if (size > list::kMaxListBytes - kept_->size())
      throw std::length_error("the body is larger than the list reader takes");
    kept_->append(data, size);
  }
  file_.Write(data, size);
  bytes_ += size;
  if (hasher_) hasher_->Update(data, size);
}

std::optional<util::Sha256Digest> FileSink::Digest() {
  if (!hasher_) return std::nullopt;
  return hasher_->Finish();
}

PartSink::PartSink(os::KeptPartReplacement& part, std::uint64_t held, os::HashWorker& hasher,
                   os::PartHashState& hashState, std::function<void(std::uint64_t kept)> kept)
    : part_(part),
      held_(held),
      hasher_(hasher),
      hashState_(hashState),
      stateLength_(held),
      kept_(std::move(kept)) {}

void PartSink::Begin(std::uint64_t start) {
  if (start == 0 && held_ > 0) {
    part_.StartOver();
    hasher_.Drained() = os::Sha256Hasher();
    stateLength_ = 0;
  }
  started_ = start;
}

void PartSink::Write(const char* data, std::size_t size) {
  if (received_ > 0 && kept_) kept_(received_);
  try {
    part_.File().Write(data, size);
  } catch (...) {
    writeFailed_ = true;
    throw;
  }
  hasher_.Update(data, size);
  received_ += size;
  // Written down after every block, with the part's stamp after it, even when the hashing has
  // not moved on since: a kill from here until the next block leaves a state that speaks for the
  // part as it is, and the next start reads back only what the hashing had not reached.
  if (const std::optional<os::HashWorker::Checkpoint> reached = hasher_.Latest()) {
    if (const std::optional<os::FileStamp> stamp = os::StampOf(part_.PartPath())) {
      hashState_.Save(*reached, *stamp);
      stateLength_ = reached->length;
    }
  }
}

void PartSink::KeepHashing() {
  const os::Sha256Hasher& hasher = hasher_.Drained();
  // A small part costs less to read back than a file more beside it.
  if (hasher.Length() <= os::kHashInlineBytes) return;
  const std::optional<std::string> state = hasher.SavedState();
  const std::optional<os::FileStamp> stamp = os::StampOf(part_.PartPath());
  if (!state || !stamp || hasher.Length() != stamp->size || hasher.Length() == stateLength_) return;
  hashState_.Save({hasher.Length(), *state}, *stamp);
  stateLength_ = hasher.Length();
}

}  // namespace update

#include "update/body_sinks.h"

#include <stdexcept>
#include <utility>

#include "list/list_read.h"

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

PartSink::PartSink(os::KeptPartReplacement& part, std::uint64_t held, os::Sha256Hasher& hasher,
                   os::Sha256Hasher& fresh, std::function<void(std::uint64_t kept)> kept)
    : part_(part), held_(held), hasher_(hasher), fresh_(fresh), kept_(std::move(kept)) {}

void PartSink::Begin(std::uint64_t start) {
  if (start == 0 && held_ > 0) {
    part_.StartOver();
    hasher_ = std::move(fresh_);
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
}

}  // namespace update

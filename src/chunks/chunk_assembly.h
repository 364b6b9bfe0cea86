// Writes a new file in order from its plan: the chunks the old file holds copied from it, the
// others unpacked from the frames of the copy as they arrive. Every chunk is checked against the
// index's digest before a byte of it is written, so that whatever is written is the start of the
// new file; the whole file's digest, checked by the caller, decides. Memory stays at the
// dictionary, a frame and a chunk whatever the file's size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "chunks/chunk_index.h"
#include "chunks/chunk_plan.h"

namespace chunks {

// Why an assembly gave up, beyond what the transport and the writer throw themselves.
class AssemblyError : public std::runtime_error {
 public:
  enum class Kind {
    Frame,    // a frame that does not unpack, unpacks to another length or to other bytes
    Range,    // an answer of another length than its range
    OldFile,  // the old file no longer holds a chunk where it was found
    Stopped,  // the caller's progress said stop
  };
  AssemblyError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Bytes of a range as they arrive.
using RangeReceiver = std::function<void(std::string_view bytes)>;
// Asks for bytes `first` .. `last` (both included) of the copy and hands them to `receive` as
// they arrive; throws on any failure of the transfer.
using RangeFetch =
    std::function<void(std::uint64_t first, std::uint64_t last, const RangeReceiver& receive)>;

struct AssemblyIo {
  RangeFetch fetch;
  // Appends the next bytes of the new file (after the part's kept chunks); throws on failure.
  std::function<void(std::string_view bytes)> write;
  // The old file, where the plan's OldFile chunks are read.
  std::filesystem::path oldFile;
  // After each chunk: the bytes of the new file written so far, the kept part included. False
  // stops the assembly (AssemblyError::Kind::Stopped).
  std::function<bool(std::uint64_t written)> progress;
};

// Follows `plan` for `index`; returns once every chunk after the part's is written. Throws
// AssemblyError, or what `fetch` and `write` throw.
void AssembleChunks(const ChunkIndex& index, const ChunkPlan& plan, const AssemblyIo& io);

}  // namespace chunks

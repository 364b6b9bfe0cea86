// The chunked way of fetching a line with a digest whose content has a copy: the index fetched,
// what the player holds under the line's name (the old file, and a part a broken run left) cut
// and matched, the missing frames fetched and the new file written in order into the part. The
// caller gives the transport, the part and the window's progress; whatever goes wrong, the
// outcome says why and the caller fetches the plain file instead. Nothing is placed here: the
// caller commits the part only when the outcome is Assembled, its digest checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chunks/chunk_assembly.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_plan.h"
#include "util/sha256_text.h"

namespace chunks {

// Where a content's copies lie below the update address, as the list's paths do.
std::string IndexPath(const util::Sha256Digest& digest);  // "chunks/<hex>.idx"
std::string CopyPath(const util::Sha256Digest& digest);   // "chunks/<hex>.zst"

// Asks for the file at `path` below the update address (the whole file, or bytes `range->first`
// to `range->second` of it) and hands its body to `receive` as it arrives; throws on any failure.
using CopyGet = std::function<void(const std::string& path,
                                   std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
                                   const RangeReceiver& receive)>;

enum class FetchStage {
  Cutting,     // the old file or the part is read; `done` of `total` bytes
  Assembling,  // the new file is written; `done` of `total` bytes of it
};

struct ChunkedFetchIo {
  CopyGet get;
  std::filesystem::path oldFile;  // the player's file under the line's name; may be missing
  std::filesystem::path part;     // the part the new file is written into; may be empty
  // Cuts the part back to its first `bytes`, then appends to it; both throw on failure.
  std::function<void(std::uint64_t bytes)> keepPart;
  std::function<void(std::string_view bytes)> append;
  // Called often enough to keep the window answering; false stops the work.
  std::function<bool(FetchStage stage, std::uint64_t done, std::uint64_t total)> progress;
};

struct ChunkedOutcome {
  enum class Result {
    Assembled,  // the part holds the whole new file, its digest checked
    Fallback,   // no use: the plain file must be fetched; `why` says why
    Stopped,    // progress said stop
  } result = Result::Fallback;
  std::string why;
  // For a fallback: whether what the part holds is still the start of the new file as far as
  // every chunk's digest tells (false once the whole was assembled and its digest differs).
  bool partSound = true;
  std::uint64_t received = 0;  // bytes of the index and the copy received
  std::uint64_t reused = 0;    // bytes of the new file taken from the old file and the part
};

// The index's bytes are refused beyond this: the largest the reader takes.
inline constexpr std::uint64_t kIndexFetchLimit = kLargestIndexBytes;

ChunkedOutcome FetchChunked(const util::Sha256Digest& digest, const ChunkedFetchIo& io);

// The plan for a player who holds `oldFile` and `part` (either may be missing), with what a
// cut found: the operator's check reports its bytes. Nothing when `progress` stopped it.
std::optional<ChunkPlan> PlanForHeldFiles(
    const ChunkIndex& index, const std::filesystem::path& oldFile,
    const std::filesystem::path& part,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress = nullptr);

}  // namespace chunks

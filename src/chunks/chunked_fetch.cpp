/*
 * Builds a new file from chunks the player already holds plus frames fetched from the published
 * copy. FetchChunked gets and checks the index, cuts the part and then the old file with the
 * index's sizes, lets PlanChunks choose a source for each chunk, trims the part and has
 * AssembleChunks append the rest. One hasher runs through all of it: it takes the kept chunks
 * while the part is read, then each byte written, so the whole file's digest is known without
 * reading the part again. Failures end as a Fallback outcome with a reason, and a refusal from
 * progress as Stopped.
 */
#include "chunks/chunked_fetch.h"

#include <system_error>
#include <vector>

#include "os/sha256.h"

namespace chunks {
namespace {

constexpr std::string_view kCopiesFolder = "chunks/";

// What a cut of `path` found, with each chunk's bytes handed on; empty for a missing file.
// Nothing when the progress stopped it.
std::optional<std::vector<Chunk>> CutHeld(
    const std::filesystem::path& path, const ChunkSizes& sizes,
    const std::function<bool(std::uint64_t, std::uint64_t)>& progress,
    const std::function<void(const Chunk&, std::string_view)>& onChunk = {}) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    return std::vector<Chunk>{};
  }
  // CutFile returns nothing both for a read error and for a stop; this flag tells them apart,
  // since the first means no chunks to reuse and the second must end the work.
  bool stopped = false;
  std::optional<FileChunks> cut = CutFile(
      path, sizes,
      [&](std::uint64_t done, std::uint64_t total) {
        if (!progress || progress(done, total)) return true;
        stopped = true;
        return false;
      },
      onChunk);
  if (stopped) return std::nullopt;
  // A file that cannot be read holds nothing to reuse.
  if (!cut) return std::vector<Chunk>{};
  return std::move(cut->chunks);
}

}  // namespace

std::string IndexPath(const util::Sha256Digest& digest) {
  return std::string(kCopiesFolder) + util::Sha256Hex(digest) + ".idx";
}

std::string CopyPath(const util::Sha256Digest& digest) {
  return std::string(kCopiesFolder) + util::Sha256Hex(digest) + ".zst";
}

std::optional<ChunkPlan> PlanForHeldFiles(
    const ChunkIndex& index, const std::filesystem::path& oldFile,
    const std::filesystem::path& part,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress) {
  // Both cuts report to the same `progress`, so `done` starts again from 0 when the old file
  // follows the part.
  const auto partChunks = CutHeld(part, index.sizes, progress);
  if (!partChunks) return std::nullopt;
  const auto oldChunks = CutHeld(oldFile, index.sizes, progress);
  if (!oldChunks) return std::nullopt;
  return PlanChunks(index, *partChunks, *oldChunks);
}

ChunkedOutcome FetchChunked(const util::Sha256Digest& digest, const ChunkedFetchIo& io) {
  ChunkedOutcome outcome;
  // `received` keeps its count here, so bytes already fetched are still reported when the plain
  // file has to follow.
  const auto fallback = [&](std::string why) {
    outcome.result = ChunkedOutcome::Result::Fallback;
    outcome.why = std::move(why);
    outcome.reused = 0;
    return outcome;
  };
  const auto stopped = [&] {
    outcome.result = ChunkedOutcome::Result::Stopped;
    return outcome;
  };

  std::string indexBytes;
  try {
    io.get(IndexPath(digest), std::nullopt, [&](std::string_view bytes) {
      outcome.received += bytes.size();
      // The room left is compared instead of a sum: indexBytes never grows past the limit, so the
      // subtraction cannot wrap. The throw leaves through io.get and becomes a fallback below.
      if (bytes.size() > kIndexFetchLimit - indexBytes.size()) {
        throw std::length_error("the index is larger than any index may be");
      }
      indexBytes.append(bytes);
    });
  } catch (const std::exception& e) {
    return fallback(std::string("index: ") + e.what());
  }
  const IndexReading reading = ReadChunkIndex(indexBytes, digest);
  if (!reading.index) return fallback("index: " + std::string(IndexFaultText(reading.fault)));
  // Swapping with an empty string releases the buffer, which may be some 24 MiB, before the long
  // cutting starts; clear() could keep it allocated.
  std::string().swap(indexBytes);
  const ChunkIndex& index = *reading.index;

  const auto cutting = [&](std::uint64_t done, std::uint64_t total) {
    return !io.progress || io.progress(FetchStage::Cutting, done, total);
  };
  // The part's leading chunks that are the new file's, hashed as they are read: the new file's
  // digest goes on from them.
  os::Sha256Hasher hasher;
  std::size_t matching = 0;
  // Once false it stays false. If chunks 0 and 1 match, 2 differs and 3 matches again, only 0 and
  // 1 are hashed and `matching` ends at 2, the same leading run PlanChunks counts.
  bool stillMatching = true;
  const auto partChunks =
      CutHeld(io.part, index.sizes, cutting, [&](const Chunk& chunk, std::string_view bytes) {
        stillMatching = stillMatching && matching < index.chunks.size() &&
                        chunk.offset == index.chunks[matching].plainOffset &&
                        chunk.length == index.chunks[matching].plainLength &&
                        chunk.digest == index.chunks[matching].digest;
        if (!stillMatching) return;
        hasher.Update(bytes.data(), bytes.size());
        ++matching;
      });
  if (!partChunks) return stopped();
  const auto oldChunks = CutHeld(io.oldFile, index.sizes, cutting);
  if (!oldChunks) return stopped();
  const ChunkPlan plan = PlanChunks(index, *partChunks, *oldChunks);
  // The hasher has taken `matching` chunks while keepPart will keep plan.partChunks of them; were
  // the two to differ, the final digest would cover other bytes than the part holds.
  if (plan.partChunks != matching) return fallback("the part was read otherwise than it was cut");

  AssemblyIo assembly;
  assembly.oldFile = io.oldFile;
  assembly.write = [&](std::string_view bytes) {
    hasher.Update(bytes.data(), bytes.size());
    io.append(bytes);
  };
  assembly.fetch = [&](std::uint64_t first, std::uint64_t last, const RangeReceiver& receive) {
    io.get(CopyPath(digest), std::pair(first, last), [&](std::string_view bytes) {
      outcome.received += bytes.size();
      receive(bytes);
    });
  };
  assembly.progress = [&](std::uint64_t written) {
    return !io.progress || io.progress(FetchStage::Assembling, written, index.fileSize);
  };
  try {
    // This has to come before any append: it drops whatever follows the matching chunks, so the
    // first byte written lands at plan.partBytes.
    io.keepPart(plan.partBytes);
    if (io.progress && !io.progress(FetchStage::Assembling, plan.partBytes, index.fileSize)) {
      return stopped();
    }
    AssembleChunks(index, plan, assembly);
  } catch (const AssemblyError& e) {
    if (e.kind() == AssemblyError::Kind::Stopped) return stopped();
    return fallback(std::string("copy: ") + e.what());
  } catch (const std::exception& e) {
    return fallback(std::string("copy: ") + e.what());
  }
  // Each chunk is named by only 16 bytes of its digest, and this compares all 32 bytes over the
  // whole file. On a mismatch the part can no longer be taken for a start of the new file, hence
  // partSound.
  if (hasher.Finish() != digest) {
    outcome.partSound = false;
    return fallback("the assembled file does not have the line's digest");
  }
  outcome.result = ChunkedOutcome::Result::Assembled;
  outcome.reused = plan.reusedBytes;
  return outcome;
}

}  // namespace chunks

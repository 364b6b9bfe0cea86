/*
 * Judges the chunked copy a server offers for one digest and reports the finding as a single note.
 * The checks run from cheap to costly and stop at the first that fails: fetch the index, parse it,
 * fetch the copy, compare its length, then unpack its frames. The index supplies what the copy is
 * measured against, so it has to be read first. Fetched bodies pass through files in the scratch
 * folder, and their removal is tied to scope, so it happens on each return path.
 */
#include "kit/chunk_check.h"

#include <fstream>
#include <memory>
#include <system_error>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "chunks/chunked_fetch.h"
#include "kit/fetch_probe.h"
#include "os/sha256.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 1 << 20;

// Removes a received body when it goes out of scope.
struct Received {
  fs::path path;
  // The error_code overload keeps a failed removal from throwing out of a destructor, which would
  // end the program. A file that was never created is no error either.
  ~Received() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

// Rounds to the nearest tenth in whole numbers by adding half of `whole` before dividing: 2 of 3
// gives (2000 + 1) / 3 = 667 tenths, shown as 66.7%. A `whole` of zero is answered first, as it
// would divide by zero.
std::string Percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "0%";
  const std::uint64_t tenths = (part * 1000 + whole / 2) / whole;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// Unpacks every frame of the copy at `path` and checks each chunk and the whole; "" when all
// holds, else what failed.
std::string VerifyFrames(const fs::path& path, const chunks::ChunkIndex& index) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the received copy";
  std::string dictionary(index.dictionaryLength, '\0');
  in.read(dictionary.data(), static_cast<std::streamsize>(dictionary.size()));
  // The dictionary lies ahead of the first frame, so after a full read the stream stands where the
  // frames begin.
  if (static_cast<std::size_t>(in.gcount()) != dictionary.size()) return "the copy is cut short";
  std::unique_ptr<chunks::FrameDecompressor> decompressor;
  try {
    decompressor = std::make_unique<chunks::FrameDecompressor>(dictionary);
  } catch (const std::runtime_error&) {
    return "the copy's dictionary is damaged";
  }
  std::vector<chunks::FrameStream::Expected> expected;
  for (const auto& chunk : index.chunks) expected.push_back({chunk.frameLength, chunk.plainLength});
  os::Sha256Hasher whole;
  std::string failure;
  chunks::FrameStream stream(
      *decompressor, expected, [&](std::size_t number, std::string_view plain) {
        // Every chunk handed out goes into the digest of the whole, while a later mismatch does
        // not replace the first one noted. `number` counts from zero, hence the + 1 in the
        // message.
        whole.Update(plain.data(), plain.size());
        if (failure.empty() && chunks::ChunkDigestOf(plain) != index.chunks[number].digest)
          failure =
              "chunk " + std::to_string(number + 1) + " unpacks to other bytes than its digest";
      });
  const auto block = std::make_unique<char[]>(kReadBlock);
  std::size_t frames = 0;
  while (in && failure.empty()) {
    in.read(block.get(), kReadBlock);
    // The last block may be short: read() then marks the stream as ended, but gcount() still tells
    // how many bytes to feed.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (!stream.Feed(std::string_view(block.get(), got))) {
      failure = "a frame does not unpack to its chunk's length";
      break;
    }
    ++frames;
  }
  if (!failure.empty()) return failure;
  // Asked only after the input has ended, because a block may stop in the middle of a frame.
  if (!stream.Done()) return "the copy is cut short";
  // Catches chunks that each match their own digest but together are not this file, for example
  // when the index lists them in another order.
  if (whole.Finish() != index.fileDigest) return "the chunks do not make up the file";
  return {};
}

}  // namespace

std::vector<Note> CheckChunkedCopy(net::TIdHTTP& client, ProgressBar& progress,
                                   const fs::path& scratch, std::string_view base,
                                   const util::Sha256Digest& digest, bool quick) {
  const std::string indexName = chunks::IndexPath(digest);
  const std::string copyName = chunks::CopyPath(digest);
  const std::string fallBack = ": players' updaters fall back to the plain file, whole";
  // Declared before the fetch, so that whatever a failed fetch leaves behind is removed too.
  const Received indexFile{scratch / "chunked-copy.idx"};
  const FetchOutcome indexFetch =
      Fetch(client, std::string(base) + indexName, indexFile.path, progress);
  if (!indexFetch.received || indexFetch.status != 200) {
    return {{Verdict::Fail,
             "chunked copy: " + indexName + ": " +
                 (indexFetch.received ? "the server answers " + std::to_string(indexFetch.status)
                                      : indexFetch.failure) +
                 fallBack}};
  }
  std::error_code error;
  const std::uintmax_t indexSize = fs::file_size(indexFile.path, error);
  std::string bytes;
  // If the size is unknown or over the limit, nothing is read and ReadChunkIndex is given an empty
  // text.
  if (!error && indexSize <= chunks::kLargestIndexBytes) {
    bytes.resize(static_cast<std::size_t>(indexSize));
    std::ifstream in(indexFile.path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const chunks::IndexReading read = chunks::ReadChunkIndex(bytes, digest);
  if (!read.index) {
    return {{Verdict::Fail, "chunked copy: " + indexName + ": " +
                                std::string(chunks::IndexFaultText(read.fault)) + fallBack}};
  }
  const chunks::ChunkIndex& index = *read.index;
  const std::string sizes = std::to_string(index.chunks.size()) + " chunks, copy " +
                            std::to_string(index.CopySize()) + " bytes (" +
                            Percent(index.CopySize(), index.fileSize) + " of the file), index " +
                            std::to_string(bytes.size()) + " bytes";

  const Received copyFile{scratch / "chunked-copy.zst"};
  const FetchOutcome copyFetch =
      Fetch(client, std::string(base) + copyName,
            quick ? std::nullopt : std::optional(copyFile.path), progress, quick);
  if (!copyFetch.received || copyFetch.status != 200) {
    return {{Verdict::Fail,
             "chunked copy: " + copyName + ": " +
                 (copyFetch.received ? "the server answers " + std::to_string(copyFetch.status)
                                     : copyFetch.failure) +
                 fallBack}};
  }
  // A quick fetch had no path to save a body to, so the length and frame checks below are left
  // out.
  if (quick) {
    return {{Verdict::Ok,
             "chunked copy: index sound, " + sizes + " (--quick: the frames were not unpacked)"}};
  }
  if (static_cast<std::uint64_t>(copyFetch.bytes) != index.CopySize()) {
    return {{Verdict::Fail, "chunked copy: " + copyName + " is " + std::to_string(copyFetch.bytes) +
                                " bytes, its index says " + std::to_string(index.CopySize()) +
                                fallBack}};
  }
  if (const std::string failure = VerifyFrames(copyFile.path, index); !failure.empty()) {
    return {{Verdict::Fail, "chunked copy: " + copyName + ": " + failure + fallBack}};
  }
  return {{Verdict::Ok, "chunked copy: " + sizes +
                            "; every frame unpacks to its chunk and the chunks make up the file"}};
}

}  // namespace kit

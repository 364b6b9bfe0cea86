/*
 * Builds a file's chunked copy in two passes over the source, and keeps the list lines that
 * announce such copies in step with the list's entries. The first pass cuts the file and gathers
 * samples for a dictionary; the second reads it again, compresses it in batches and fills the
 * index as the frames are written. Because the source is read twice, both passes compare what they
 * read with known digests. Output grows under partial names and is renamed at the end, copy before
 * index. The list functions work on text alone and touch no files.
 */
#include "kit/chunk_publish.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "chunks/chunk_frames.h"
#include "chunks/chunk_index.h"
#include "chunks/chunked_fetch.h"
#include "chunks/chunker.h"
#include "kit/name_rules.h"
#include "kit/progress_bar.h"
#include "list/list_chunks.h"
#include "list/update_list.h"
#include "util/lines.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// The plain bytes compressed at once: enough chunks to keep every thread busy, few enough for a
// 32-bit kit.
constexpr std::size_t kBatchBytes = 32 << 20;
// A dictionary learns from about a hundred times its size, spread over the file.
constexpr std::uint64_t kSamplesPerDictionaryByte = 100;

// Appends a "/"-separated name part by part, so the platform's own separator joins them:
// "chunks/D.idx" becomes `server`, then "chunks", then "D.idx".
fs::path InServer(const fs::path& server, const std::string& slashed) {
  fs::path path = server;
  std::size_t start = 0;
  while (start < slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    path /= slashed.substr(start, end - start);
    start = end + 1;
  }
  return path;
}

// A sixteenth of the file, capped at 16,384 bytes. The cap is reached at 262,144 bytes; a file of
// 100,000 bytes gets 6,250.
std::size_t DictionaryCapacity(std::uint64_t fileSize) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(kDictionaryBytes, fileSize / 16));
}

// Asks for one byte more than `maxBytes`, so a file over the limit comes back longer than the
// limit instead of looking like a complete one. A file that cannot be opened gives the same empty
// string as an empty file.
std::string ReadWhole(const fs::path& path, std::size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  bytes.resize(maxBytes + 1);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A sound copy of `digest` in the server's folder: an index of that digest, and a copy of the
// size it gives.
std::optional<chunks::ChunkIndex> SoundCopy(const fs::path& index, const fs::path& copy,
                                            const util::Sha256Digest& digest) {
  std::error_code error;
  if (!fs::is_regular_file(index, error) || !fs::is_regular_file(copy, error)) return std::nullopt;
  auto read = chunks::ReadChunkIndex(ReadWhole(index, chunks::kLargestIndexBytes), digest);
  // The copy is judged by its size alone; its frames are not unpacked here.
  if (!read.index || fs::file_size(copy, error) != read.index->CopySize() || error)
    return std::nullopt;
  return std::move(read.index);
}

ChunkedCopy Described(const chunks::ChunkIndex& index, std::uint64_t indexSize, bool made) {
  ChunkedCopy copy;
  copy.made = made;
  copy.fileSize = index.fileSize;
  copy.copySize = index.CopySize();
  copy.indexSize = indexSize;
  copy.dictionarySize = index.dictionaryLength;
  copy.chunks = index.chunks.size();
  return copy;
}

void WriteOrThrow(std::ofstream& out, std::string_view bytes, const fs::path& path) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + PathToUtf8(path));
}

// The suffix is appended, not put in place of the extension: D.idx and D.zst would otherwise share
// one partial name.
fs::path Partial(const fs::path& path) {
  fs::path partial = path;
  partial += ".part";
  return partial;
}

}  // namespace

bool WantsChunkedCopy(std::uint64_t size) {
  return size >= kSmallestChunkedFile && size <= chunks::kLargestChunkedFile;
}

ChunkedCopy PublishChunkedCopy(const fs::path& server, const fs::path& source,
                               const util::Sha256Digest& digest, ProgressBar& progress) {
  const fs::path indexPath = InServer(server, chunks::IndexPath(digest));
  const fs::path copyPath = InServer(server, chunks::CopyPath(digest));
  if (const auto there = SoundCopy(indexPath, copyPath, digest)) {
    std::error_code ignored;
    return Described(*there, fs::file_size(indexPath, ignored), false);
  }
  const std::string shown = PathToUtf8(source.filename());
  const auto changed = [&] {
    return std::runtime_error(PathToUtf8(source) +
                              " changed while its chunked copy was made; the list was not written");
  };

  // First the cut, with an even spread of the chunks kept to train the dictionary on.
  std::error_code error;
  const std::uint64_t fileSize = fs::file_size(source, error);
  if (error) throw std::runtime_error("cannot read " + PathToUtf8(source));
  const std::size_t capacity = DictionaryCapacity(fileSize);
  const std::uint64_t budget =
      std::min<std::uint64_t>(fileSize, capacity * kSamplesPerDictionaryByte);
  // Samples are gathered in one string with their sizes beside it. Views are cut from it only
  // after the last append, since a growing string may move its bytes.
  std::string sampled;
  std::vector<std::size_t> sampleSizes;
  progress.Begin("cutting " + shown);
  progress.SetTotal(static_cast<std::int64_t>(fileSize));
  const auto cut = chunks::CutFile(
      source, chunks::kPublishedChunkSizes,
      [&](std::uint64_t done, std::uint64_t) {
        progress.Update(static_cast<std::int64_t>(done));
        return true;
      },
      [&](const chunks::Chunk& chunk, std::string_view bytes) {
        // `due` is the share of the budget earned by the end of this chunk, and a chunk is kept
        // only if it fits in that share. With a file of 16,384,000 bytes, a budget of 1,638,400
        // and chunks of 100,000, the first chunk earns 10,000 and is passed over; the tenth earns
        // 100,000 and is kept. When the budget equals the file size, every chunk is kept.
        const std::uint64_t due =
            fileSize == 0 ? 0 : budget * (chunk.offset + chunk.length) / fileSize;
        if (sampled.size() + bytes.size() <= due) {
          sampled.append(bytes);
          sampleSizes.push_back(bytes.size());
        }
      });
  progress.End();
  if (!cut) throw std::runtime_error("cannot read " + PathToUtf8(source));
  // The caller's digest was taken earlier, so this finds a source that was altered between hashing
  // and cutting.
  if (cut->digest != digest || cut->size != fileSize) throw changed();
  std::vector<std::string_view> samples;
  std::size_t at = 0;
  for (const std::size_t size : sampleSizes) {
    samples.push_back(std::string_view(sampled).substr(at, size));
    at += size;
  }
  const std::string dictionary = chunks::TrainDictionary(samples, capacity);
  // Swapping with an empty string gives the memory back before the batches need theirs, which
  // clear() need not do. The views in `samples` are invalid from here on.
  std::string().swap(sampled);

  // Then the frames, a batch of chunks at a time, each chunk checked against its cut.
  fs::create_directories(copyPath.parent_path());
  // Truncation discards whatever an interrupted run left under this name.
  std::ofstream out(Partial(copyPath), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + PathToUtf8(Partial(copyPath)));
  WriteOrThrow(out, dictionary, Partial(copyPath));
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + PathToUtf8(source));
  chunks::FrameCompressor compressor(dictionary, chunks::kPublishLevel);
  // hardware_concurrency() may return 0 when the count is unknown.
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  chunks::ChunkIndex index;
  index.fileSize = fileSize;
  index.fileDigest = digest;
  index.sizes = chunks::kPublishedChunkSizes;
  // The length the training really produced, not the capacity: a reader takes this many bytes off
  // the front of the copy to reach the first frame.
  index.dictionaryLength = static_cast<std::uint32_t>(dictionary.size());
  progress.Begin("compressing " + shown);
  progress.SetTotal(static_cast<std::int64_t>(fileSize));
  std::string batch;
  std::uint64_t done = 0;
  for (std::size_t first = 0; first < cut->chunks.size();) {
    std::size_t end = first;
    std::size_t bytes = 0;
    // The first chunk is taken whatever its length. Without that, a chunk larger than the batch
    // limit would leave `end` at `first` and the outer loop would never advance.
    while (end < cut->chunks.size() &&
           (end == first || bytes + cut->chunks[end].length <= kBatchBytes))
      bytes += cut->chunks[end++].length;
    batch.resize(bytes);
    in.read(batch.data(), static_cast<std::streamsize>(bytes));
    if (static_cast<std::size_t>(in.gcount()) != bytes) throw changed();
    // These are views into `batch`, which must not change until CompressAll has returned.
    std::vector<std::string_view> plains;
    std::size_t offset = 0;
    for (std::size_t i = first; i < end; ++i) {
      const std::string_view plain = std::string_view(batch).substr(offset, cut->chunks[i].length);
      // The index will carry the digests of the first pass, so the bytes compressed now must be
      // the same ones.
      if (chunks::ChunkDigestOf(plain) != cut->chunks[i].digest) throw changed();
      plains.push_back(plain);
      offset += plain.size();
    }
    const std::vector<std::string> frames = compressor.CompressAll(plains, threads);
    for (std::size_t i = first; i < end; ++i) {
      const std::string& frame = frames[i - first];
      WriteOrThrow(out, frame, Partial(copyPath));
      chunks::ChunkEntry entry;
      entry.digest = cut->chunks[i].digest;
      entry.plainLength = cut->chunks[i].length;
      entry.frameLength = static_cast<std::uint32_t>(frame.size());
      index.chunks.push_back(entry);
    }
    done += bytes;
    progress.Update(static_cast<std::int64_t>(done));
    first = end;
  }
  progress.End();
  // All chunks have been read by now, so any byte left over means the source grew after the cut.
  if (in.peek() != std::ifstream::traits_type::eof()) throw changed();
  // Closing flushes the buffered tail, so a full disk may show only here; the state is tested
  // again before the rename.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + PathToUtf8(Partial(copyPath)));

  const std::string indexBytes = chunks::WriteChunkIndex(index);
  std::ofstream indexOut(Partial(indexPath), std::ios::binary | std::ios::trunc);
  if (!indexOut) throw std::runtime_error("cannot create " + PathToUtf8(Partial(indexPath)));
  WriteOrThrow(indexOut, indexBytes, Partial(indexPath));
  indexOut.close();
  if (!indexOut) throw std::runtime_error("cannot write " + PathToUtf8(Partial(indexPath)));
  // The copy is complete before the index that describes it is in place.
  fs::rename(Partial(copyPath), copyPath);
  fs::rename(Partial(indexPath), indexPath);
  // The entries were filled with a digest and two lengths only; this runs before Described asks
  // the index for its copy size.
  chunks::PlaceEntries(index);
  return Described(index, indexBytes.size(), true);
}

// Works in two steps, because a ";chunks:" line may stand before the entry that names its digest:
// first the digests of all entries are collected, then the lines are filtered. Say entries name A
// and C, the text marks A and B, and `added` holds A and C: the line for A stays, the one for B
// goes, and one for C is appended.
std::string WithChunksLines(std::string_view text, const std::set<util::Sha256Digest>& added) {
  std::set<util::Sha256Digest> named;
  list::ForEachListLine(text, "", [&](const list::ListLine& line) {
    if (line.kind == list::ListLineKind::Entry && line.sha256) named.insert(*line.sha256);
  });
  std::vector<std::string_view> lines = util::SplitLines(text);
  // An empty last piece is what follows the final line break; kept, it would be written out as an
  // extra blank line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::set<util::Sha256Digest> listed;
  std::string out;
  for (const std::string_view line : lines) {
    const std::set<util::Sha256Digest> marked = list::ChunkedDigestsOf(line);
    if (!marked.empty()) {
      const util::Sha256Digest& digest = *marked.begin();
      // insert() reports whether the digest is new, so a repeated line is dropped and the first
      // one keeps its place.
      if (named.count(digest) == 0 || !listed.insert(digest).second) continue;
    }
    out.append(line);
    out += "\r\n";
  }
  // `listed` already holds the digests kept above, so none is announced twice. New lines follow
  // the set's order.
  for (const util::Sha256Digest& digest : added) {
    if (named.count(digest) != 0 && listed.insert(digest).second)
      out += list::ChunksLine(digest) + "\r\n";
  }
  return out;
}

// The digests come as a set, so a digest marked twice still yields one index and one copy.
std::vector<std::string> ChunkFilesNamedBy(std::string_view listText) {
  std::vector<std::string> files;
  for (const util::Sha256Digest& digest : list::ChunkedDigestsOf(listText)) {
    files.push_back(chunks::IndexPath(digest));
    files.push_back(chunks::CopyPath(digest));
  }
  return files;
}

}  // namespace kit

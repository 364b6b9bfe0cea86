/*
 * Builds the new file strictly in chunk order, driven by the ranges as they are fetched. Each
 * unpacked frame reaches Unpacked, which first fills in the old file's chunks that come before it,
 * checks the digest and passes the bytes to Write, where next_ and written_ move on. An Assembly
 * serves one run, and a chunk out of turn ends it with an AssemblyError.
 */
#include "chunks/chunk_assembly.h"

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "chunks/chunk_frames.h"

namespace chunks {
namespace {

class Assembly {
 public:
  Assembly(const ChunkIndex& index, const ChunkPlan& plan, const AssemblyIo& io)
      : index_(index), plan_(plan), io_(io), next_(plan.partChunks), written_(plan.partBytes) {}

  void Run() {
    // Without a dictionary no range would build the decompressor, so it is made here. With one,
    // Fetch builds it from the range that carries the dictionary, which must therefore come before
    // any range that does not.
    if (index_.dictionaryLength == 0) decompressor_ = std::make_unique<FrameDecompressor>("");
    for (const CopyRange& range : plan_.ranges) Fetch(range);
    // Old chunks after the last fetched one have no frame behind them to trigger their copying.
    CopyOldChunksBefore(index_.chunks.size());
    if (next_ != index_.chunks.size()) {
      throw AssemblyError(AssemblyError::Kind::Range,
                          "no range brought chunk " + std::to_string(next_));
    }
  }

 private:
  void Fetch(const CopyRange& range) {
    std::string dictionary;
    std::optional<FrameStream> frames;
    std::uint64_t received = 0;
    const auto startFrames = [&] {
      std::vector<FrameStream::Expected> expected;
      expected.reserve(range.chunkCount);
      for (std::size_t k = 0; k < range.chunkCount; ++k) {
        const ChunkEntry& entry = index_.chunks[range.firstChunk + k];
        expected.push_back({entry.frameLength, entry.plainLength});
      }
      frames.emplace(*decompressor_, std::move(expected),
                     [&](std::size_t number, std::string_view plain) {
                       Unpacked(range.firstChunk + number, plain);
                     });
    };
    if (!range.dictionary) startFrames();
    // The last byte is included: a range at 100 of length 50 asks for 100 to 149.
    io_.fetch(range.first, range.first + range.length - 1, [&](std::string_view bytes) {
      received += bytes.size();
      if (received > range.length) {
        throw AssemblyError(AssemblyError::Kind::Range, "more bytes than the range asked for");
      }
      if (!frames) {
        // A piece may hold the dictionary's end and the first frame's start. With 900 of 1000
        // dictionary bytes held, a piece of 300 gives 100 to the dictionary and leaves 200 for
        // Feed.
        const std::size_t taken =
            std::min<std::size_t>(bytes.size(), index_.dictionaryLength - dictionary.size());
        dictionary.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (dictionary.size() < index_.dictionaryLength) return;
        try {
          decompressor_ = std::make_unique<FrameDecompressor>(dictionary);
        } catch (const std::exception& e) {
          throw AssemblyError(AssemblyError::Kind::Frame,
                              std::string("the copy's dictionary is refused: ") + e.what());
        }
        // Swapping gives the memory back, where clear() could keep it for the rest of the range.
        std::string().swap(dictionary);
        startFrames();
      }
      if (!bytes.empty() && !frames->Feed(bytes)) {
        throw AssemblyError(AssemblyError::Kind::Frame,
                            "a frame of the copy does not unpack to its chunk's length");
      }
    });
    // frames is still empty when the answer ended inside the dictionary.
    if (received != range.length || !frames || !frames->Done()) {
      throw AssemblyError(AssemblyError::Kind::Range, "the answer stops short of its range");
    }
  }

  void Unpacked(std::size_t chunk, std::string_view plain) {
    // A frame of a gap merged into the range: its chunk comes from elsewhere.
    if (plan_.steps[chunk].source != ChunkSource::Copy) return;
    CopyOldChunksBefore(chunk);
    if (next_ != chunk) {
      throw AssemblyError(AssemblyError::Kind::Range,
                          "no range brought chunk " + std::to_string(next_));
    }
    if (ChunkDigestOf(plain) != index_.chunks[chunk].digest) {
      throw AssemblyError(AssemblyError::Kind::Frame,
                          "chunk " + std::to_string(chunk) + " unpacks to other bytes");
    }
    Write(chunk, plain);
  }

  // The chunks the old file gives up to `end`, those before the next one to write.
  void CopyOldChunksBefore(std::size_t end) {
    while (next_ < end) {
      const ChunkStep& step = plan_.steps[next_];
      // Stops at a chunk the copy must bring and leaves next_ on it; the callers compare next_ to
      // tell whether that chunk is due or was missed.
      if (step.source != ChunkSource::OldFile) break;
      const ChunkEntry& entry = index_.chunks[next_];
      // Opened at the first chunk needed from it, so a plan without old chunks never touches the
      // file.
      if (!old_.is_open()) old_.open(io_.oldFile, std::ios::binary);
      buffer_.resize(entry.plainLength);
      old_.seekg(static_cast<std::streamoff>(step.oldOffset));
      old_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      // A failed open, a failed seek and a short read all leave the stream in a failed state, so
      // this one test covers them along with changed bytes.
      if (!old_ || ChunkDigestOf(buffer_) != entry.digest) {
        throw AssemblyError(AssemblyError::Kind::OldFile, "the old file changed: chunk " +
                                                              std::to_string(next_) +
                                                              " is no longer where it was found");
      }
      Write(next_, buffer_);
    }
  }

  void Write(std::size_t chunk, std::string_view plain) {
    io_.write(plain);
    written_ += plain.size();
    next_ = chunk + 1;
    // Asked after the chunk is written, so a stop leaves whole chunks behind.
    if (io_.progress && !io_.progress(written_)) {
      throw AssemblyError(AssemblyError::Kind::Stopped, "stopped");
    }
  }

  const ChunkIndex& index_;
  const ChunkPlan& plan_;
  const AssemblyIo& io_;
  std::size_t next_;  // the next chunk to write
  std::uint64_t written_;
  std::unique_ptr<FrameDecompressor> decompressor_;
  std::ifstream old_;
  std::string buffer_;
};

}  // namespace

void AssembleChunks(const ChunkIndex& index, const ChunkPlan& plan, const AssemblyIo& io) {
  Assembly(index, plan, io).Run();
}

}  // namespace chunks

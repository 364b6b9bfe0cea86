// Each chunk of a copy is its own zstd frame, so that any run of chunks can be fetched and
// unpacked without the rest. Small frames compress poorly alone; a dictionary trained on the
// file's own chunks, stored at the start of the copy, wins most of that back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chunks {

// The level the kit publishes with.
inline constexpr int kPublishLevel = 19;

// A dictionary of at most `capacity` bytes trained on `samples` (the file's chunks, or an even
// spread of them); empty when the samples are too few or too alike to train on.
std::string TrainDictionary(const std::vector<std::string_view>& samples, std::size_t capacity);

// Compresses chunks one frame each, with the dictionary (which may be empty) at `level`. The
// frames carry their content size and no checksum: the chunk digest checks them.
class FrameCompressor {
 public:
  FrameCompressor(std::string_view dictionary, int level);  // throws std::runtime_error
  ~FrameCompressor();
  FrameCompressor(const FrameCompressor&) = delete;
  FrameCompressor& operator=(const FrameCompressor&) = delete;

  std::string Compress(std::string_view plain);  // throws std::runtime_error

  // The frames of `plains`, in their order, made on up to `threads` threads at once.
  std::vector<std::string> CompressAll(const std::vector<std::string_view>& plains, int threads);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Unpacks frames made with one dictionary. The dictionary is digested once, when this is made.
class FrameDecompressor {
 public:
  explicit FrameDecompressor(std::string_view dictionary);  // throws std::runtime_error
  ~FrameDecompressor();
  FrameDecompressor(const FrameDecompressor&) = delete;
  FrameDecompressor& operator=(const FrameDecompressor&) = delete;

  // Unpacks `frame`, which must be exactly one zstd frame, into `plain` (resized to
  // `plainLength`). False, with `plain` undefined, when the frame is damaged, is followed by
  // other bytes, or unpacks to any other length than `plainLength`.
  bool Decompress(std::string_view frame, std::uint32_t plainLength, std::string& plain);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Unpacks a run of consecutive frames as its bytes arrive, whatever the pieces they come in,
// holding at most one frame and one chunk.
class FrameStream {
 public:
  struct Expected {
    std::uint32_t frameLength = 0;
    std::uint32_t plainLength = 0;
  };
  // `onChunk` gets the number of the frame in `frames` and its plain bytes.
  FrameStream(FrameDecompressor& decompressor, std::vector<Expected> frames,
              std::function<void(std::size_t number, std::string_view plain)> onChunk);

  // False once a frame failed to unpack or bytes came beyond the last frame; nothing more is
  // taken then.
  bool Feed(std::string_view bytes);
  // Whether every frame arrived and unpacked.
  bool Done() const { return ok_ && next_ == frames_.size(); }

 private:
  FrameDecompressor& decompressor_;
  std::vector<Expected> frames_;
  std::function<void(std::size_t, std::string_view)> onChunk_;
  std::size_t next_ = 0;
  std::string frame_;
  std::string plain_;
  bool ok_ = true;
};

}  // namespace chunks

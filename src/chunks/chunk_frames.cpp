/*
 * Wraps zstd for the frames of a copy: training a dictionary, compressing chunks with it and
 * unpacking them again. Compressor and decompressor each keep a digested dictionary and a reusable
 * context in their State, so one object must not serve two threads at once; the workers
 * CompressAll starts get contexts of their own. FrameStream borrows a FrameDecompressor, which
 * must outlive it, gathers bytes until a frame is whole and hands on the plain chunk.
 */
#include "chunks/chunk_frames.h"

#define ZDICT_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "chunks/chunker.h"

namespace chunks {

namespace {

// These deleters let unique_ptr give each zstd object back through the library's own free
// function.
struct FreeCCtx {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeCDict {
  void operator()(ZSTD_CDict* d) const { ZSTD_freeCDict(d); }
};
struct FreeDCtx {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct FreeDDict {
  void operator()(ZSTD_DDict* d) const { ZSTD_freeDDict(d); }
};
using CCtx = std::unique_ptr<ZSTD_CCtx, FreeCCtx>;

// A frame never needs a window beyond the largest chunk.
constexpr int kWindowLogLimit = 21;
// The limit is 1 << 21 = 2097152 bytes; raising kLargestMaxChunk beyond that stops the build here.
static_assert((1u << kWindowLogLimit) >= kLargestMaxChunk);

// Shared by the constructor and the workers of CompressAll, so that frames come out with the same
// settings whichever makes them. The content size flag must stay on: Decompress refuses a frame
// that does not state its length.
CCtx NewCompressionContext(int level) {
  CCtx context(ZSTD_createCCtx());
  if (!context ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 0))) {
    throw std::runtime_error("zstd: cannot set up compression");
  }
  return context;
}

}  // namespace

std::string TrainDictionary(const std::vector<std::string_view>& samples, std::size_t capacity) {
  std::string joined;
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  for (const auto sample : samples) total += sample.size();
  // The trainer wants the samples back to back in one buffer with a list of their sizes, so this
  // holds a second copy of them all while it runs.
  joined.reserve(total);
  for (const auto sample : samples) {
    joined.append(sample);
    sizes.push_back(sample.size());
  }
  std::string dictionary(capacity, '\0');
  const std::size_t made =
      ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), joined.data(), sizes.data(),
                            static_cast<unsigned>(sizes.size()));
  // A failed training is no error for the caller: the empty result is what FrameCompressor and
  // FrameDecompressor take as working without a dictionary.
  if (ZDICT_isError(made)) return {};
  dictionary.resize(made);
  return dictionary;
}

struct FrameCompressor::State {
  int level = 0;
  std::unique_ptr<ZSTD_CDict, FreeCDict> dictionary;
  CCtx context;
};

FrameCompressor::FrameCompressor(std::string_view dictionary, int level)
    : state_(std::make_unique<State>()) {
  state_->level = level;
  if (!dictionary.empty()) {
    // The level is digested into the dictionary here, so another level needs another
    // FrameCompressor. zstd copies the bytes, and the caller's view need not outlive the
    // constructor.
    state_->dictionary.reset(ZSTD_createCDict(dictionary.data(), dictionary.size(), level));
    if (!state_->dictionary) throw std::runtime_error("zstd: the dictionary is refused");
  }
  state_->context = NewCompressionContext(level);
}

FrameCompressor::~FrameCompressor() = default;

namespace {

std::string CompressWith(ZSTD_CCtx* context, const ZSTD_CDict* dictionary, std::string_view plain) {
  // ZSTD_compressBound gives the worst case, so even a chunk that does not shrink fits; the string
  // is cut to the real length afterwards.
  std::string frame(ZSTD_compressBound(plain.size()), '\0');
  // A null dictionary is allowed and sets the context back to compressing without one.
  if (ZSTD_isError(ZSTD_CCtx_refCDict(context, dictionary))) {
    throw std::runtime_error("zstd: the dictionary is refused");
  }
  const std::size_t made =
      ZSTD_compress2(context, frame.data(), frame.size(), plain.data(), plain.size());
  if (ZSTD_isError(made)) {
    throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(made));
  }
  frame.resize(made);
  return frame;
}

}  // namespace

std::string FrameCompressor::Compress(std::string_view plain) {
  return CompressWith(state_->context.get(), state_->dictionary.get(), plain);
}

std::vector<std::string> FrameCompressor::CompressAll(const std::vector<std::string_view>& plains,
                                                      int threads) {
  std::vector<std::string> frames(plains.size());
  const std::size_t workers =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), 1, plains.size());
  if (workers <= 1) {
    for (std::size_t i = 0; i < plains.size(); ++i) frames[i] = Compress(plains[i]);
    return frames;
  }
  // A digested dictionary is only read while compressing, so every thread shares it.
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto work = [&] {
    try {
      // A zstd context cannot be used by two threads at once, so each worker makes its own instead
      // of taking the one in state_.
      CCtx context = NewCompressionContext(state_->level);
      // next++ gives each index to one worker, so no two write the same element and the frames
      // keep the order of plains however the threads run.
      for (std::size_t i = next++; i < plains.size(); i = next++) {
        frames[i] = CompressWith(context.get(), state_->dictionary.get(), plains[i]);
      }
    } catch (...) {
      // An exception leaving a thread would end the process, so the first one is kept for the
      // caller. Moving next to the end lets the other workers stop after the frame they are on.
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      next = plains.size();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  for (auto& thread : pool) thread.join();
  // Only after every join: the workers hold references to the locals of this call.
  if (failure) std::rethrow_exception(failure);
  return frames;
}

struct FrameDecompressor::State {
  std::unique_ptr<ZSTD_DDict, FreeDDict> dictionary;
  std::unique_ptr<ZSTD_DCtx, FreeDCtx> context;
};

FrameDecompressor::FrameDecompressor(std::string_view dictionary)
    : state_(std::make_unique<State>()) {
  if (!dictionary.empty()) {
    state_->dictionary.reset(ZSTD_createDDict(dictionary.data(), dictionary.size()));
    if (!state_->dictionary) throw std::runtime_error("zstd: the dictionary is refused");
  }
  state_->context.reset(ZSTD_createDCtx());
  if (!state_->context || ZSTD_isError(ZSTD_DCtx_setParameter(
                              state_->context.get(), ZSTD_d_windowLogMax, kWindowLogLimit))) {
    throw std::runtime_error("zstd: cannot set up decompression");
  }
}

FrameDecompressor::~FrameDecompressor() = default;

bool FrameDecompressor::Decompress(std::string_view frame, std::uint32_t plainLength,
                                   std::string& plain) {
  // Exactly one frame, which states the length it unpacks to.
  if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size()) return false;
  // The values zstd returns for an unknown length or an error lie beyond 32 bits and so never
  // match plainLength.
  if (ZSTD_getFrameContentSize(frame.data(), frame.size()) != plainLength) return false;
  plain.resize(plainLength);
  ZSTD_DCtx* context = state_->context.get();
  if (ZSTD_isError(ZSTD_DCtx_refDDict(context, state_->dictionary.get()))) return false;
  const std::size_t made =
      ZSTD_decompressDCtx(context, plain.data(), plain.size(), frame.data(), frame.size());
  return !ZSTD_isError(made) && made == plainLength;
}

FrameStream::FrameStream(FrameDecompressor& decompressor, std::vector<Expected> frames,
                         std::function<void(std::size_t number, std::string_view plain)> onChunk)
    : decompressor_(decompressor), frames_(std::move(frames)), onChunk_(std::move(onChunk)) {}

// With frames of 100 and 50 bytes, a piece of 120 completes frame 0, hands on its chunk and leaves
// 20 bytes in frame_; a following piece of 30 completes frame 1.
bool FrameStream::Feed(std::string_view bytes) {
  while (ok_ && !bytes.empty()) {
    // Reached only with bytes left over, so a piece that ends exactly with the last frame is fine.
    if (next_ == frames_.size()) {
      ok_ = false;  // more than the frames asked for
      break;
    }
    const Expected& expected = frames_[next_];
    const std::size_t wanted = expected.frameLength - frame_.size();
    const std::size_t taken = std::min(wanted, bytes.size());
    frame_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (frame_.size() < expected.frameLength) break;
    if (!decompressor_.Decompress(frame_, expected.plainLength, plain_)) {
      // ok_ is never set back, so each later call skips the loop and returns false.
      ok_ = false;
      break;
    }
    frame_.clear();
    // plain_ is reused for the next frame: the view is good only during the call, and a receiver
    // that needs the bytes longer must copy them.
    onChunk_(next_++, plain_);
  }
  return ok_;
}

}  // namespace chunks

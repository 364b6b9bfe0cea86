/*
 * Packs chunks of text into frames and unpacks them, first one by one and then as a run fed in
 * pieces. The tests share one text, cut into chunks, and a dictionary trained on those chunks. A
 * frame made with the dictionary needs a decompressor holding the same one, while a frame made
 * without it unpacks either way. The caller states the plain length, and for a stream the frame
 * length too; a frame that disagrees is refused.
 */
#include "chunks/chunk_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunk_test_data.h"
#include "chunks/chunker.h"

namespace {

// A text file's chunks, and a dictionary trained on them.
struct TextChunks {
  // `plains` holds views into this string, so a copied TextChunks would still point into the
  // original's text. Use it through the reference Text() returns.
  std::string text = chunk_test::TextBytes(2 << 20, 11);
  std::vector<std::string_view> plains;
  std::string dictionary;
  TextChunks() {
    std::string_view rest = text;
    // The views follow each other without gaps, so neighbouring chunks joined are a stretch of
    // `text`; the stream test relies on that.
    for (const auto length : chunks::ChunkLengths(text, {4096, 16384, 65536})) {
      plains.push_back(rest.substr(0, length));
      rest.remove_prefix(length);
    }
    dictionary = chunks::TrainDictionary(plains, 110 * 1024);
  }
};

const TextChunks& Text() {
  // Built on the first call and kept until the program ends, so the views stay valid and the
  // training runs once for all tests.
  static const TextChunks text;
  return text;
}

TEST(Frames, RoundTripWithAndWithoutADictionaryAndTheDictionaryPays) {
  const auto& text = Text();
  ASSERT_FALSE(text.dictionary.empty());
  const std::string noise = chunk_test::NoiseBytes(30000, 12);
  // Indexed by `withDictionary`: sizes[0] sums the frames made without the dictionary, sizes[1]
  // those made with it.
  std::size_t sizes[2] = {0, 0};
  for (const bool withDictionary : {false, true}) {
    // An empty view means no dictionary. Both branches yield a view, so no temporary string is
    // left dangling.
    const std::string_view dictionary = withDictionary ? text.dictionary : std::string_view();
    chunks::FrameCompressor compressor(dictionary, 3);
    chunks::FrameDecompressor decompressor(dictionary);
    const auto frames = compressor.CompressAll(text.plains, 4);
    ASSERT_EQ(frames.size(), text.plains.size());
    std::string plain;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // The same frame however many threads made it.
      if (i % 17 == 0) {
        EXPECT_EQ(frames[i], compressor.Compress(text.plains[i]));
      }
      // `plain` is reused from frame to frame, so Decompress has to replace its content, not
      // append to it.
      ASSERT_TRUE(decompressor.Decompress(frames[i], text.plains[i].size(), plain)) << i;
      EXPECT_EQ(plain, text.plains[i]);
      sizes[withDictionary] += frames[i].size();
    }
    // Bytes that do not compress, and none at all.
    for (const std::string& bytes : {noise, std::string()}) {
      // These frames are left out of `sizes`, so the final comparison is about the text chunks
      // alone.
      const std::string frame = compressor.Compress(bytes);
      ASSERT_TRUE(decompressor.Decompress(frame, bytes.size(), plain));
      EXPECT_EQ(plain, bytes);
    }
  }
  EXPECT_LT(sizes[1], sizes[0]) << "the dictionary should save bytes";
}

TEST(Frames, AFrameThatLiesIsRefused) {
  const auto& text = Text();
  const std::string_view plain = text.plains[3];
  const auto length = static_cast<std::uint32_t>(plain.size());
  chunks::FrameCompressor compressor(text.dictionary, 3);
  const std::string frame = compressor.Compress(plain);
  const std::string plainFrame = chunks::FrameCompressor({}, 3).Compress(plain);
  chunks::FrameDecompressor decompressor(text.dictionary);
  chunks::FrameDecompressor without({});
  std::string damaged = frame;
  // XOR with a nonzero value changes the byte whatever it was.
  damaged[damaged.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    // A reference, so both decompressors must outlive `cases`.
    chunks::FrameDecompressor& by;
    std::string frame;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"a longer plain length than the index says", decompressor, frame, length - 1},
      {"a shorter plain length than the index says", decompressor, frame, length + 1},
      {"cut short", decompressor, frame.substr(0, frame.size() - 1), length},
      {"followed by more bytes", decompressor, frame + "x", length},
      {"two frames", decompressor, frame + frame, length},
      {"damaged", decompressor, damaged, length},
      {"no frame at all", decompressor, std::string(plain.substr(0, 100)), length},
      {"needs a dictionary the copy lacks", without, frame, length},
  };
  // Shared by all the refusals and never read after one; the successful call below must overwrite
  // whatever they left.
  std::string out;
  for (const Case& c : cases) EXPECT_FALSE(c.by.Decompress(c.frame, c.length, out)) << c.what;
  // A frame made without the dictionary unpacks with it at hand.
  ASSERT_TRUE(decompressor.Decompress(plainFrame, length, out));
  EXPECT_EQ(out, plain);
}

TEST(FrameStream, UnpacksARunOfFramesInWhateverPiecesTheyArrive) {
  const auto& text = Text();
  chunks::FrameCompressor compressor(text.dictionary, 3);
  chunks::FrameDecompressor decompressor(text.dictionary);
  // Seven neighbouring chunks, 5 to 11, so their plain bytes joined can be compared with one
  // stretch of the text.
  const std::vector<std::string_view> plains(text.plains.begin() + 5, text.plains.begin() + 12);
  const auto frames = compressor.CompressAll(plains, 2);
  std::string run;
  std::vector<chunks::FrameStream::Expected> expected;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    run += frames[i];
    expected.push_back({static_cast<std::uint32_t>(frames[i].size()),
                        static_cast<std::uint32_t>(plains[i].size())});
  }
  // One byte at a time, pieces that cut frames anywhere, and a piece large enough to carry the
  // whole run in one Feed.
  for (const std::size_t piece : {1u, 1000u, 1u << 20}) {
    std::string joined;
    std::size_t next = 0;
    chunks::FrameStream stream(decompressor, expected, [&](std::size_t number, std::string_view p) {
      EXPECT_EQ(number, next++);
      joined.append(p);
    });
    for (std::size_t at = 0; at < run.size(); at += piece) {
      ASSERT_TRUE(stream.Feed(std::string_view(run).substr(at, piece)));
      // Done turns true with the piece that reaches the end and not before: for a run of 2500
      // bytes in pieces of 1000, that is the piece at 2000.
      EXPECT_EQ(stream.Done(), at + piece >= run.size());
    }
    // The pointer difference is the offset of chunk 5 in the text. The comparison uses the length
    // of `joined`, so a missing tail would show only in the count below.
    EXPECT_EQ(joined, text.text.substr(plains.front().data() - text.text.data(), joined.size()));
    EXPECT_EQ(next, frames.size());
    EXPECT_FALSE(stream.Feed("x")) << "a byte beyond the last frame";
    EXPECT_FALSE(stream.Done());
  }
  // A frame whose index length is off by one byte takes its neighbour's first byte and fails.
  expected[2].frameLength += 1;
  std::size_t delivered = 0;
  chunks::FrameStream lying(decompressor, expected,
                            [&](std::size_t, std::string_view) { ++delivered; });
  EXPECT_FALSE(lying.Feed(run));
  // The frames before the false length, 0 and 1, are handed over before the third one fails.
  EXPECT_EQ(delivered, 2u);
  EXPECT_FALSE(lying.Done());
}

}  // namespace

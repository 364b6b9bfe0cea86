/*
 * Checks that a body hashed through a worker, piece by piece, gets the same SHA-256 as the body
 * hashed in one call. The expected digest comes from a plain hasher over the same generated bytes.
 * The worker's digest is read through Drained(), which also gives access to the hasher itself, so
 * a test can replace it and go on. The last test instead rebuilds a hasher from a checkpoint.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "os/hash_worker.h"

namespace {

// The fixed seed gives the same bytes on every run, and their variety lets a lost, repeated or
// swapped piece show in the digest.
std::string Bytes(std::size_t size) {
  std::string text(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return text;
}

std::string HexOf(const std::string& bytes) {
  os::Sha256Hasher hasher;
  hasher.Update(bytes.data(), bytes.size());
  return util::Sha256Hex(hasher.Finish());
}

// The body handed over in pieces of `piece` bytes through a worker of `buffer` bytes.
std::string WorkerHexOf(const std::string& body, std::size_t piece, std::size_t buffer) {
  os::HashWorker worker(os::Sha256Hasher(), buffer);
  // `piece` must not be 0, or the loop would never advance. The last piece may be shorter: 1000
  // bytes by 7 end with one of 6.
  for (std::size_t at = 0; at < body.size(); at += piece) {
    worker.Update(body.data() + at, std::min(piece, body.size() - at));
  }
  return util::Sha256Hex(worker.Drained().Finish());
}

TEST(HashWorker, AnyPiecesThroughAnyBufferGiveTheDigestOfTheWhole) {
  const std::string small = Bytes(1000);
  const std::string large = Bytes(os::kHashInlineBytes * 3 + 17);
  struct Case {
    const std::string* body;
    std::size_t piece;
    std::size_t buffer;
  } cases[] = {
      {&small, 7, 1 << 16},                         // never leaves the caller's thread
      {&large, 4093, 1 << 16},                      // many pieces into partly filled slots
      {&large, 1 << 20, 1 << 16},                   // each piece larger than all the slots
      {&large, large.size(), 8 << 20},              // one piece
      {&large, os::kHashInlineBytes, 0},            // the smallest buffer
      {&large, os::kHashInlineBytes + 1, 1 << 20},  // the threshold crossed in one piece
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkerHexOf(*c.body, c.piece, c.buffer), HexOf(*c.body))
        << c.body->size() << " in " << c.piece << " through " << c.buffer;
  }
}

TEST(HashWorker, GoesOnFromAHasherAndTakesAFreshOneWhenTheBodyStartsOver) {
  const std::string body = Bytes(os::kHashInlineBytes * 2);
  os::Sha256Hasher prefix;
  prefix.Update(body.data(), 100);
  // The hasher moved in has already counted 100 bytes, so the worker is fed from offset 100.
  os::HashWorker worker(std::move(prefix), 1 << 16);
  worker.Update(body.data() + 100, body.size() - 100);
  EXPECT_EQ(util::Sha256Hex(worker.Drained().Peek()), HexOf(body));
  // Started over: what went before counts no more.
  worker.Drained() = os::Sha256Hasher();
  worker.Update("abc", 3);
  EXPECT_EQ(util::Sha256Hex(worker.Drained().Finish()), HexOf("abc"));
}

TEST(HashWorker, TheLatestCheckpointTakesUpWhereTheThreadWas) {
  const std::string body = Bytes(os::kHashInlineBytes * 2 + 5);
  os::HashWorker worker(os::Sha256Hasher(), 1 << 16);
  EXPECT_FALSE(worker.Latest());
  worker.Update(body.data(), body.size());
  if (!os::Sha256Hasher().SavedState()) GTEST_SKIP() << "this platform keeps no hash state";
  std::optional<os::HashWorker::Checkpoint> latest;
  // A checkpoint may lag behind the bytes handed over, so this polls until one covers the whole
  // body, giving up after 500 tries of at least 2 ms.
  for (int i = 0; i < 500 && !(latest && latest->length == body.size()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    latest = worker.Latest();
  }
  ASSERT_TRUE(latest);
  ASSERT_EQ(latest->length, body.size());
  std::optional<os::Sha256Hasher> taken = os::Sha256Hasher::FromSavedState(latest->state);
  ASSERT_TRUE(taken);
  EXPECT_EQ(util::Sha256Hex(taken->Finish()), HexOf(body));
  EXPECT_EQ(util::Sha256Hex(worker.Drained().Finish()), HexOf(body));
}

}  // namespace

// Bytes the chunk tests cut and compress: the same on every run and platform.
#pragma once

#include <cstdint>
#include <string>

namespace chunk_test {

// Bytes that do not compress.
inline std::string NoiseBytes(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t x = seed * 0x9e3779b97f4a7c15 + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<char>(x >> 56);
  }
  return bytes;
}

// Lines of words, as game texts and configuration files are: they compress well and share much
// with each other, which a dictionary can learn.
inline std::string TextBytes(std::size_t size, std::uint64_t seed) {
  static const char* const kWords[] = {"sword", "shield", "potion", "dragon", "castle",  "quest",
                                       "level", "gold",   "armor",  "magic",  "north",   "gate",
                                       "item_", "npc=",   "hp:",    "mp:",    "\xd6\xd0"};
  std::string text;
  text.reserve(size + 64);
  std::uint64_t x = seed * 0x9e3779b97f4a7c15 + 7;
  std::uint32_t line = 0;
  while (text.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    text += std::to_string(++line);
    text += ',';
    for (int w = 0; w < 6; ++w) {
      text += kWords[(x >> (w * 5)) % (sizeof kWords / sizeof *kWords)];
      text += ' ';
    }
    text += std::to_string(x % 100000);
    text += '\n';
  }
  text.resize(size);
  return text;
}

}  // namespace chunk_test

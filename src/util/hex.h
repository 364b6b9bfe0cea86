// Bytes written as hexadecimal digits, two per byte, as keys and signatures are carried in text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The value of one hex digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the hex.size() / 2 bytes that `hex`, an even number of hex digits (either case), stands
// for to `out`; false, with `out` partly written, when a character is no hex digit.
bool HexToBytes(std::string_view hex, std::uint8_t* out);

// The bytes `hex` writes, or nothing when it is not an even number of hex digits (either case).
std::optional<std::vector<std::uint8_t>> BytesFromHex(std::string_view hex);

// Two lower-case hex digits per byte.
std::string HexOf(const std::uint8_t* bytes, std::size_t size);
std::string HexOf(std::string_view bytes);

// The bytes `hex` writes, as text, or nothing when it is not an even number of hex digits.
std::optional<std::string> TextFromHex(std::string_view hex);

}  // namespace util

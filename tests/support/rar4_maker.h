// Archives of the format of RAR 1.5 to 4.x, which today's `rar` no longer writes, made from the
// format's published description: the marker, a main header, one stored entry per file (its
// data's CRC-32 in the header) and the end-of-archive block, every header with its checksum.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unrar/crc32.h"

namespace rar4 {

struct Entry {
  std::string name;  // "\\" between folders, as the format has it
  std::string data;
};

struct Options {
  bool volume = false;            // a volume, with another one after it
  bool encryptedHeaders = false;  // the main header says the headers after it are encrypted
};

inline void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A block: `fields` are the header after its checksum, type, flags and size.
inline std::string Block(std::uint8_t type, std::uint16_t flags, const std::string& fields) {
  std::string header;
  header.push_back(static_cast<char>(type));
  Put(header, flags, 2);
  Put(header, static_cast<std::uint32_t>(2 + 5 + fields.size()), 2);
  header += fields;
  std::string block;
  Put(block, unrar::Crc32(header.data(), header.size()) & 0xFFFF, 2);
  return block + header;
}

inline std::string Make(const std::vector<Entry>& entries, Options options = {}) {
  constexpr std::uint16_t kLongBlock = 0x8000, kSkipIfUnknown = 0x4000;
  std::string archive("Rar!\x1A\x07\x00", 7);
  std::string main;
  Put(main, 0, 2);  // reserved
  Put(main, 0, 4);
  archive += Block(0x73,
                   static_cast<std::uint16_t>((options.volume ? 0x0101 : 0) |
                                              (options.encryptedHeaders ? 0x0080 : 0)),
                   main);
  for (const Entry& entry : entries) {
    std::string fields;
    Put(fields, static_cast<std::uint32_t>(entry.data.size()), 4);  // packed size
    Put(fields, static_cast<std::uint32_t>(entry.data.size()), 4);  // unpacked size
    fields.push_back(3);                                            // made on Unix
    Put(fields, unrar::Crc32(entry.data.data(), entry.data.size()), 4);
    Put(fields, 0x5A210000, 4);  // 1 January 2025, as a DOS time
    fields.push_back(29);        // version needed to unpack
    fields.push_back(0x30);      // stored
    Put(fields, static_cast<std::uint32_t>(entry.name.size()), 2);
    Put(fields, 0100644, 4);  // a regular file, rw-r--r--
    fields += entry.name;
    archive += Block(0x74, kLongBlock, fields) + entry.data;
  }
  return archive + Block(0x7B,
                         static_cast<std::uint16_t>(kSkipIfUnknown | (options.volume ? 1 : 0)),
                         std::string());
}

}  // namespace rar4

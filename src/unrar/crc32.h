// The CRC-32 of RAR archives (that of zip and PNG: reflected, polynomial 0xEDB88320): the
// checksum of block headers and of stored entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unrar {

// The CRC-32 of `size` bytes; `crc` continues an earlier value over the bytes that follow.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

}  // namespace unrar

// Reading the player's update list from the disk, and the size beyond which no list is taken.
#pragma once

#include <cstddef>
#include <string>

namespace list {

// Far beyond any real list; a larger one (a link to an endless device, a wrong file, a server's
// endless answer) is refused as unreadable before it can take the player's memory.
inline constexpr std::size_t kMaxListBytes = 64 * 1024 * 1024;

// The whole list at `path` (GBK), read while nobody else may write it. Never waited on: a FIFO,
// a folder or a link at the list's name is refused as unreadable, as is a list larger than
// kMaxListBytes. Throws os::FileError, naming `path`.
std::string ReadListText(const std::string& path);

}  // namespace list

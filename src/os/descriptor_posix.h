// Reading an open file descriptor to its end, shared by the POSIX file services.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// Reads what is left of `fd` into `bytes`, room for the whole file made first from its size:
// 0, or the errno that stopped the read (EFBIG once more than `maxBytes` came).
int ReadDescriptor(int fd, std::size_t maxBytes, std::string& bytes);

}  // namespace os

// The block the updater's programs receive a body in (the client's RecvBufferSize): the most one
// receive takes from the socket, and so the size of each file write and work event. Chosen by
// measurement (bench/receive-block, docs/benchmarks.md): a plain socket loop moves the most at
// 4 MiB into memory and onto a disk alike, and under Wine a receive costs far more than the
// bytes it brings (two round trips to its server and the waits between), so both platforms take
// 4 MiB. On a slow link a receive returns whatever has arrived and never waits for a whole
// block, so the work events, the window's pumps and the speed samples come as often as before.
#pragma once

#include <cstddef>

namespace app {

inline constexpr std::size_t kReceiveBlock = std::size_t{4} << 20;

}  // namespace app

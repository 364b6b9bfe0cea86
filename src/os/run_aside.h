// Work that waits in the system for as long as the disk takes (a write-out of a whole file
// system, a flush of thousands of files) runs on a thread of its own while the caller's thread
// keeps answering: a window stays responsive through a wait it cannot cut into steps.
#pragma once

#include <cstdint>
#include <functional>

namespace os {

// How often the caller's thread looks up from the wait to call its `meanwhile`: well inside the
// 200 ms in which a window must answer, and rare enough to cost nothing. The hook paces itself
// where it has to.
inline constexpr std::uint32_t kAsideLookUpMs = 20;

// Runs `work` and returns once it has ended, calling `meanwhile` on this thread every
// kAsideLookUpMs until then. Without a `meanwhile`, or when no thread can be started, `work`
// simply runs here. `work` must touch nothing that `meanwhile` touches. What `work` throws is
// thrown here, once it has ended.
void RunAside(const std::function<void()>& work, const std::function<void()>& meanwhile);

}  // namespace os

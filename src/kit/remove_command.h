// `updater-kit remove`: drops lines from the update list by local name and marks the names
// retired, so that players' updaters take the files they placed off the disk.
#pragma once

#include "kit/options.h"

namespace kit {

// Returns the exit status: 0 when every name was removed, 1 when the names were refused (then
// nothing is written). Throws std::runtime_error when a write fails part-way.
int RunRemove(const RemoveOptions& options);

}  // namespace kit

// `updater-kit add`: publishes files on the server's folder and lists them in the update list.
#pragma once

#include "kit/options.h"

namespace kit {

// Returns the exit status: 0 when every file was added, 1 when the files were refused (then
// nothing is written). Throws std::runtime_error when a write fails part-way.
int RunAdd(const AddOptions& options);

}  // namespace kit

// `updater-kit keygen` and `updater-kit sign`: the key players' updaters trust, and the
// signature line that makes a list theirs to take.
#pragma once

#include "kit/options.h"

namespace kit {

// Return the exit status; throw std::runtime_error on a failure.
int RunKeygen(const KeygenOptions& options);
int RunSign(const SignOptions& options);

}  // namespace kit

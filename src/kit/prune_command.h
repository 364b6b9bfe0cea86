// `updater-kit prune`: removes from the server's copy (and, when named, from where the server
// serves it) what none of the lists last published from it names, once players can no longer
// be in the middle of a run with them.
#pragma once

#include "kit/options.h"

namespace kit {

// 0 when it removed (or, without --yes, listed) what it would remove, 1 when it refused or
// failed; what and why goes to the console.
int RunPrune(const PruneOptions& options);

}  // namespace kit

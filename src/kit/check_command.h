// `updater-kit check`: what every player's updater will do with an update list and a server.
#pragma once

#include "kit/options.h"

namespace kit {

// Prints the report and returns the exit status: 0 when nothing failed, 1 otherwise.
int RunCheck(const CheckOptions& options);

}  // namespace kit

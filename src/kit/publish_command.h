// `updater-kit publish`: sends the server's copy of the update folder to where the server
// serves it from, through rclone, so that no player is ever given a list whose files are not
// all there.
#pragma once

#include "kit/options.h"

namespace kit {

// 0 when the copy was published (or, with --dry-run, would be), 1 when it was refused or the
// transfer failed; what it did and why goes to the console.
int RunPublish(const PublishOptions& options);

}  // namespace kit

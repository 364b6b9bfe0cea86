// Clearing what a stopped run left beside a player's files: receive files, kept parts of another
// content, and old contents set aside while a file was in use (put back where the file is missing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// Removes what an earlier run, stopped before its end, may have left beside each file of a list
// of GBK paths: a receive file, an old content set aside while it was in use, a kept part. Each
// of their folders is read once instead of probing for every name, so that a long list costs the
// same per file as a short one. A kept part whose tag is the one `keptPartTags` gives at the
// same place (an empty tag: none) stays. An old content set aside from a file that is missing
// is that file itself, left so by a run stopped between the two renames of a file in use: it
// is renamed back to its name instead (the newest, when there are several).
void RemoveLeftoversOf(const std::vector<std::string_view>& paths,
                       const std::vector<std::string>& keptPartTags = {});

}  // namespace os

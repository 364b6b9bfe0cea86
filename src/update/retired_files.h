// Files the list retired leave the player's disk: only those the updater placed itself and that
// are as it left them, and set aside under a name of ours rather than deleted, so that support
// can put one back.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "update/record_keeper.h"

namespace update {

// Sets aside each file of the `retired` names (and each file a retired archive put in place)
// that the record shows the updater placed, that is unchanged since, that no other line of the
// record holds and that none of `listedNames` (the list's local names) names under another
// spelling; `setAside` is told of each, by the name the log shows. Gives the names whose files
// could not all be set aside yet (a file in use on Windows), for a later start.
std::vector<std::string> RetireFiles(RecordKeeper& record, const std::vector<std::string>& retired,
                                     const std::vector<std::string_view>& listedNames,
                                     const std::function<void(std::string_view shown)>& setAside);

}  // namespace update

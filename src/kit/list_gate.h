// What a list must pass before the kit signs it or writes it to the server: every finding of
// the list's own text (no request is made) that would go wrong on players' machines. A signed
// list that players' updaters read otherwise than its author meant cannot be taken back: they
// keep it until the next one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The reasons not to sign or publish `text` (as the updater with the address `baseUrl` reads
// it): its encoding (UTF-8, a byte-order mark, bytes that are not GBK), the list line (a path
// that names a folder), one line per local name (two digests for one name), names players
// cannot create, cut addresses and names, and digest fields the updater cannot read. Each
// reason is UTF-8 and names its line; none when the list may be signed.
std::vector<std::string> ReasonsNotToSign(std::string_view text, std::string_view baseUrl);

}  // namespace kit

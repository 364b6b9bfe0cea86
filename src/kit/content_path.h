// Where a file's content lives on the server. By default `add` puts each file below a folder
// named after its content's digest, so the bytes at a server path never change: an edge may
// cache them forever, a player in the middle of a run with an earlier list still finds the
// files that list names, and a new list never meets an old cached file under its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/sha256_text.h"

namespace kit {

// How many hex digits of the content's SHA-256 the folder's name carries. Together with the
// file's own name this tells contents apart; `add` never writes other bytes over a file found
// at its path, and the updater checks the whole digest of what it receives.
inline constexpr std::size_t kContentTagDigits = 16;

// The folder's name for content with this digest: its first kContentTagDigits hex digits,
// lower case.
std::string ContentTag(const util::Sha256Digest& sha256);

// The server path, below the update folder, of content with the digest `sha256` that players
// keep as `name`: "UNDER/TAG/NAME" (no "UNDER/" when `under` is empty). `under` and `name` are
// "/"-separated UTF-8 without "/" around them; the result is the path before the list's %XX
// form (as `add` writes it into the list).
std::string ContentPath(std::string_view under, std::string_view name,
                        const util::Sha256Digest& sha256);

// Whether a list line's path field names content by its digest: one of the path's folders is
// the ContentTag of `sha256`, the digest the line names. The bytes at such a path never change,
// so a copy of it never needs to be replaced, and it is sent before any list that names it.
bool IsContentPath(std::string_view pathField, const util::Sha256Digest& sha256);

}  // namespace kit

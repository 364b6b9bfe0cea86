// Contents the server also holds as chunked, compressed copies. The list names each such content
// by its digest on a line of its own, ";chunks:" and the 64 lower-case hex digits of its SHA-256,
// so that the signature covers it and a reader that knows nothing of it sees a comment. A line
// whose digest no such line names is fetched as a plain file only, with no request for a copy.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "util/sha256_text.h"

namespace list {

inline constexpr std::string_view kChunksPrefix = ";chunks:";

// The line that says `digest`'s content has copies, without its line end.
std::string ChunksLine(const util::Sha256Digest& digest);

// The digests `text` says have copies. Only lines that are exactly the prefix and 64 lower-case
// hex digits count; anything else is a comment like any other.
std::set<util::Sha256Digest> ChunkedDigestsOf(std::string_view text);

}  // namespace list

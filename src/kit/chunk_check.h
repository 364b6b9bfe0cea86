// What `check` finds of a content's chunked copy on the server, as deep as it checks the line's
// own file: the index whole, sealed and of the line's digest; the copy of the length the index
// gives; every frame unpacking to its chunk's length and digest, and the chunks making up the
// file's digest.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "kit/list_review.h"
#include "net/http_client.h"
#include "util/sha256_text.h"

namespace kit {

class ProgressBar;

// Asks the server at `base` for the copy of `digest` through `client`; received bodies go to
// files in `scratch`, removed afterwards. A `quick` check reads the index only, and asks for the
// copy without reading it.
std::vector<Note> CheckChunkedCopy(net::TIdHTTP& client, ProgressBar& progress,
                                   const std::filesystem::path& scratch, std::string_view base,
                                   const util::Sha256Digest& digest, bool quick);

}  // namespace kit

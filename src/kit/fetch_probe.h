// One request made the way the updater makes it, with the body counted, hashed and, when
// asked, kept in a file for the archive test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "util/sha256_text.h"

namespace kit {

class ProgressBar;

struct FetchOutcome {
  bool received = false;   // the updater would take this body
  std::string failure;     // why not, when it would not (UTF-8)
  int status = 0;          // 0 when no response arrived
  std::string location;    // where the response redirects to, "" when it does not
  std::int64_t bytes = 0;  // body bytes received
  double seconds = 0;
  util::Sha256Digest sha256{};  // of the body as received
  bool wholeBody = true;        // false when a quick probe stopped after the body's first block
  std::vector<std::pair<std::string, std::string>> headers;  // of the response, as they came

  // The value of the first header field of that name (any case), "" when there is none.
  std::string Header(std::string_view name) const;
};

// GETs `url` (GBK) through `client`, whose settings and cookies are the updater's. The body
// goes into `keepIn` when given (created or replaced). A `quick` probe ends the transfer after
// the body's first block: status, length and headers only.
FetchOutcome Fetch(net::TIdHTTP& client, const std::string& url,
                   const std::optional<std::filesystem::path>& keepIn, ProgressBar& progress,
                   bool quick = false);

}  // namespace kit

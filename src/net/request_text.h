// The bytes of one GET request.
#pragma once

#include <string>
#include <string_view>

#include "net/http_address.h"
#include "net/http_types.h"

namespace net {

// "GET <target> HTTP/1.1" with Host, User-Agent, Accept, Content-Type, the Cookie header when
// `cookies` is not empty, Range and If-Range when the request asks for a part, If-None-Match
// or If-Modified-Since when it asks only for a content other than the one it has, and, unless
// the request keeps its connection (Request.KeepAlive), "Connection: close". HTTP/1.1 keeps a
// connection open by default, so a request that keeps it says nothing more.
std::string BuildGetRequest(const HttpAddress& address, const TIdHTTPRequest& request,
                            std::string_view cookies);

}  // namespace net

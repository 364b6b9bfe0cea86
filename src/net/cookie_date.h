// The dates of a cookie's Expires attribute, read as browsers read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace net {

// Seconds since 1970-01-01 00:00:00 UTC for an Expires value in any of the forms servers use
// (RFC 1123, RFC 850, asctime and their common variants), following the lenient token rules of
// RFC 6265 section 5.1.1; nullopt when the text holds no valid date.
std::optional<std::int64_t> ParseCookieDate(std::string_view text);

}  // namespace net

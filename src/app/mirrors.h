// The further addresses of the update folder (mirrors) and which requests may go to them. A
// mirror is trusted with nothing: it is asked only for bodies the updater checks itself, by
// the line's digest or by the list's signature, so that whatever it serves is either the right
// file or refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct UpdateAddresses {
  std::string base;                  // the update address (UPDATE_BASE_URL)
  std::vector<std::string> mirrors;  // the mirrors (UPDATE_MIRROR_URLS), in the order tried
};

// The addresses the program is built with.
UpdateAddresses BuiltInAddresses();

// Test seam: BuiltInAddresses gives `addresses` from now on; std::nullopt restores the built-in
// ones.
void SetAddressesForTesting(std::optional<UpdateAddresses> addresses);

// Whether a line's request may go to a mirror: a line with a digest, or the list line of a
// program that takes only signed lists. A line without a digest keeps the one address.
bool MayUseMirrors(bool hasDigest, bool listLine, bool listKeyBuiltIn);

// `url` (the update address `base` and a path) followed by the same path at each of `mirrors`,
// in order; `url` alone when it does not start with `base`.
std::vector<std::string> AddressesOf(std::string_view url, std::string_view base,
                                     const std::vector<std::string>& mirrors);

}  // namespace app

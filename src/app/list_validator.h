// What the server said of the list a list line brought last: its strong ETag, or else its
// Last-Modified. The next start asks for the list only if it changed (If-None-Match or
// If-Modified-Since), and a 304 then costs no list bytes. The validator is kept with the address
// it came from and the digest of the list it came with: it is sent only while the player's list
// is still that one, so a list replaced since (by the player, or by a kill between the two
// writes) is fetched whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/sha256_text.h"

namespace app {

struct ListValidator {
  std::string url;  // the list line's address, as the entry holds it
  util::Sha256Digest listSha256{};
  std::string value;  // the entity tag with its quotes, or the date
  bool tag = false;   // which of the two `value` is
};

// Longer than any validator a server gives; a longer one is not kept.
inline constexpr std::size_t kMaxValidatorBytes = 1024;

// Whether `value` may go into a request header as a validator of that kind: printable ASCII
// within the length limit; an entity tag strong and quoted.
bool UsableValidator(std::string_view value, bool tag);

// The text of the file, and back; nothing for a text that is cut, damaged or unusable.
std::string ListValidatorText(const ListValidator& validator);
std::optional<ListValidator> ParseListValidator(std::string_view text);

// Reads the file at a GBK path; nothing when it is missing, not a file of ours alone (a link, a
// second name, a FIFO, a folder) or damaged.
std::optional<ListValidator> LoadListValidator(const std::string& path);
// Writes the file whole or not at all, never through a link. Throws os::FileError.
void SaveListValidator(const std::string& path, const ListValidator& validator);

}  // namespace app

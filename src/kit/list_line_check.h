// What `updater-kit check` says about signed lists: the list's own signature, and for the list
// line, whether players' updaters take the list the server gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/list_review.h"
#include "list/list_signature.h"

namespace kit {

// The signature of `text` against `key`, or, without a key, whether the list carries one.
// Nothing to say for an unsigned list and no key.
std::optional<Note> SignatureNote(std::string_view text, const std::optional<list::ListKey>& key);

// For the list line: the list the server gave (`served`), judged by the rules players'
// updaters apply against the list they run (`local`), and the version step between the two;
// then reviewed as deeply as the list itself (read with `baseUrl`): its encoding and lines, its
// own list line (which must go on bringing the lists after it; `listLineUrl` is the address
// the local list's list line asks), and, at the same highest version, lines that differ from
// the local list's.
void NoteServedList(std::string_view served, std::string_view local,
                    const std::optional<list::ListKey>& key, std::string_view baseUrl,
                    std::string_view listLineUrl, std::vector<Note>& notes);

// For the list line: whether players whose list is the server's pay a 304 at their next start
// rather than the whole list, by the validator the answer carried (`value`, an entity tag when
// `tag`), as the updater judges it.
Note ListValidatorNote(const std::string& value, bool tag, std::int64_t bytes);

}  // namespace kit

// The list key the program was built with, in the form the list's rules take it.
#pragma once

#include <optional>

#include "list/list_signature.h"

namespace app {

// The key of UPDATE_LIST_KEY, or nothing when the program was built without one.
std::optional<list::ListKey> BuiltInListKey();

}  // namespace app

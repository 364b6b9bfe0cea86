#include "app/built_in_key.h"

#include "app/update_settings.h"

namespace app {

std::optional<list::ListKey> BuiltInListKey() { return list::ListKeyFromHex(UpdateListKey); }

}  // namespace app

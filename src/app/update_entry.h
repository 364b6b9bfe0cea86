#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "list/update_list.h"
#include "ui/widgets.h"
#include "util/compact_text.h"
#include "util/sha256_text.h"

// One entry of the update list, owned by its line of the window's list box. A list holds up to
// hundreds of thousands of them, so each text takes only the room of its bytes.
struct TUpdateEntry : ui::TLineObject {
  util::CompactText<list::kEntryFieldBytes> Url;        // UpdateBaseUrl and the path, cut
  util::CompactText<list::kEntryFieldBytes> LocalName;  // the local name field, cut
  std::int32_t Version = 0;
  std::optional<util::Sha256Digest> Sha256;  // when the line names the file's SHA-256
};

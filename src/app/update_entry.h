#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "list/update_list.h"
#include "ui/widgets.h"
#include "util/sha256_text.h"
#include "util/short_string.h"

// One entry of the update list, owned by its line of the window's list box.
struct TUpdateEntry : ui::TLineObject {
  util::ShortString<list::kEntryFieldBytes> Url;        // UpdateBaseUrl and the path, cut
  util::ShortString<list::kEntryFieldBytes> LocalName;  // the local name field, cut
  std::int32_t Version = 0;
  std::optional<util::Sha256Digest> Sha256;  // when the line names the file's SHA-256
};

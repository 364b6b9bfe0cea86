#pragma once

#include <cstdint>

#include "ui/widgets.h"
#include "util/short_string.h"

// One entry of the update list, owned by its line of the window's list box.
struct TUpdateEntry : ui::TLineObject {
  util::ShortString<250> Url;        // UpdateBaseUrl followed by the relative path, cut
  util::ShortString<250> LocalName;  // the local name field, cut
  std::int32_t Version = 0;
};

// What each platform's own-name code supplies to the shared part.
#pragma once

#include <filesystem>

#include "os/own_names.h"

namespace os {

enum class OwnNameClass {
  Missing,
  Right,
  Removable,  // a link, a FIFO, a socket, a device, a second name: removing it loses nothing
  Keepable,   // a folder where a file belongs, a lone file where a folder belongs
  Unknown,    // the name could not be looked at
};

// What has the name, looked at without following a link.
OwnNameClass ClassifyOwnName(const std::filesystem::path& path, OwnKind kind);

// Removes the name itself (a link, not what it leads to; an empty folder). True when it went.
bool RemoveOwnName(const std::filesystem::path& path);

}  // namespace os

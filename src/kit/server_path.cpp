#include "kit/server_path.h"

#include <algorithm>

#include "kit/name_rules.h"
#include "util/hex.h"

namespace kit {

std::string Unescaped(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && util::HexDigitValue(path[i + 1]) >= 0 &&
        util::HexDigitValue(path[i + 2]) >= 0) {
      out += static_cast<char>(util::HexDigitValue(path[i + 1]) * 16 +
                               util::HexDigitValue(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::string ServerFileOf(std::string_view pathField) {
  const std::string path = Unescaped(pathField);
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii || LooksLikeUtf8(path) ? path : Shown(path);
}

std::filesystem::path InServerCopy(const std::filesystem::path& server, std::string_view relative) {
  std::filesystem::path path = server;
  std::string part;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == '/') {
      if (!part.empty()) path /= PathFromUtf8(part);
      part.clear();
    } else {
      part += relative[i];
    }
  }
  return path;
}

}  // namespace kit

// Records what an extractor reports through its hooks, as one line per call.
#pragma once

#include <string>
#include <vector>

#include "unrar/unrar_archive.h"

inline std::string StatusName(TUnRarStatus status) {
  switch (status) {
    case usOpened:
      return "opened";
    case usOpening:
      return "opening";
    case usClosed:
      return "closed";
    case usPasswordUsed:
      return "password used";
  }
  return "status " + std::to_string(static_cast<int>(status));
}

struct ExtractorEvents {
  std::vector<std::string> lines;

  void AttachTo(TUnRarArchive& extractor) {
    extractor.OnError = [this](TUnRarArchive&, const std::string& message, std::int32_t code) {
      lines.push_back("error " + std::to_string(code) + " " + message);
    };
    extractor.OnArchiveStatus = [this](TUnRarArchive&, const std::string& text,
                                       TUnRarStatus status) {
      lines.push_back(text.empty() ? StatusName(status) : StatusName(status) + " " + text);
    };
    extractor.OnComment = [this](TUnRarArchive&, const std::string& comment) {
      lines.push_back("comment " + comment);
    };
  }
};

// The messages as the hooks must receive them, in Windows-1252.
namespace expected {
inline const std::string kPasswordUsedStatus = "password used Le mot de passe utilis\xE9 est : ";
}

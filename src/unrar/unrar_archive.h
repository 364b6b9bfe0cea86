// TUnRarArchive: extracts every entry of one RAR archive into a folder through the unrar
// library, reporting failures and progress through hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "unrar/unrar_api.h"

enum TUnRarStatus : std::uint8_t { usOpened, usOpening, usClosed, usPasswordUsed };

class TUnRarArchive {
 public:
  TUnRarArchive();  // loads the library
  ~TUnRarArchive();  // unloads it when this extractor loaded it
  TUnRarArchive(const TUnRarArchive&) = delete;
  TUnRarArchive& operator=(const TUnRarArchive&) = delete;

  // Texts are GBK, as the program holds them; hook texts are Windows-1252 messages.
  std::string DestinationFolder;
  std::string ArchiveFile;

  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const;
  void Extract();

  std::function<void(TUnRarArchive& sender, const std::string& comment)> OnComment;
  std::function<void(TUnRarArchive& sender, const std::string& message, std::int32_t code)> OnError;
  std::function<void(TUnRarArchive& sender, std::string& password)> OnPassword;
  std::function<void(TUnRarArchive& sender, const std::string& text, TUnRarStatus status)>
      OnArchiveStatus;
  std::function<void(TUnRarArchive& sender, char* volumeName, std::int32_t code)> OnNextVolume;

  // ... the remaining fields and operations are declared by the implementation.
};

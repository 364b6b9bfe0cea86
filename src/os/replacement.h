// Replacing a player's files without ever losing one: a new file is written beside the old one
// under a name of its own and takes the old one's place only when complete, with the old one's
// permission bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_stamp.h"
#include "os/files.h"

namespace os {

// The file that replacing `path` writes to: the file a link names, so that the link stays a
// link; `path` itself otherwise.
std::filesystem::path ReplacementTarget(const std::filesystem::path& path);

// A new content for the file at a GBK path. The constructor creates the receive file beside
// the target, exclusively, under a name no player's file carries; the destructor removes it
// unless Commit moved it into place.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path);  // throws FileError
  // The same for a name already looked up.
  explicit FileReplacement(const NameLookup& name);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  OutputFile& File() { return file_; }
  // Where the new content is received until Commit moves it over the target.
  const std::filesystem::path& ReceivePath() const { return receive_; }

  // The file the new content replaces (what a link names), whose folder the move changes.
  const std::filesystem::path& Target() const { return target_; }

  // Writes the received bytes out to the disk (unless File() was closed already) and moves
  // them over the target, keeping its permission bits. A target in use is renamed aside first.
  // Throws FileError; the target is then as it was.
  void Commit();
  // Only the move, for received bytes that a batch (durable_batch.h) wrote out to the disk
  // together with others'.
  void Place();

 private:
  std::string path_;
  std::filesystem::path target_;
  bool targetExists_ = false;  // whether there was an earlier file (or link) to replace
  std::filesystem::path receive_;
  OutputFile file_;
  bool committed_ = false;
};

// A new content for the file at a GBK path, received into a part that outlives a failed attempt
// so that the next one goes on from where it stopped. The part's name carries `tag`, which names
// the content it belongs to (kPartTagLength hexadecimal letters): a part of one content is never
// continued with another. The destructor closes the part and keeps it.
class KeptPartReplacement {
 public:
  // Opens the part for appending, making it when there is none. Throws FileError.
  KeptPartReplacement(const std::string& path, const std::string& tag);
  KeptPartReplacement(const NameLookup& name, const std::string& tag);
  ~KeptPartReplacement();
  KeptPartReplacement(const KeptPartReplacement&) = delete;
  KeptPartReplacement& operator=(const KeptPartReplacement&) = delete;

  OutputFile& File() { return file_; }
  const std::filesystem::path& PartPath() const { return part_; }
  // The bytes the part held when opened, or 0 after StartOver.
  std::uint64_t KeptSize() const { return keptSize_; }
  // Empties the part, for a content received again from its first byte. Throws FileError.
  void StartOver();
  // Opens the part again after File() was closed. Throws FileError.
  void Reopen();
  const std::filesystem::path& Target() const { return target_; }
  // As FileReplacement::Commit and Place, for the part.
  void Commit();
  void Place();
  // Removes the part: what it holds can never become the content.
  void Discard();

 private:
  std::string path_;
  std::filesystem::path target_;
  bool targetExists_ = false;
  std::filesystem::path part_;
  OutputFile file_;
  std::uint64_t keptSize_ = 0;
};

}  // namespace os

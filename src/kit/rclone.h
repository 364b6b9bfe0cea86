// The storage tool the kit publishes through: rclone, which reaches a folder, SFTP, WebDAV, S3
// and the rest by one naming ("remote:path", or a local path).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A file of ours in the temporary folder, removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& what);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string Utf8() const;

  // Writes one name a line, as rclone's --files-from-raw reads them.
  void WriteNames(const std::vector<std::string>& names) const;

 private:
  std::filesystem::path path_;
};

class Rclone {
 public:
  explicit Rclone(std::string program) : program_(std::move(program)) {}

  // rclone's exit status; throws std::runtime_error when it cannot be started. `quiet` discards
  // what it prints.
  int Run(const std::vector<std::string>& arguments, bool quiet = false) const;

  // The file at `place` (rclone's naming), or nothing when there is none; throws when the
  // destination cannot be read.
  std::optional<std::string> Read(const std::string& place) const;

 private:
  std::string program_;
};

// `relative` ("/"-separated) below `destination`, in rclone's naming.
std::string AtDestination(const std::string& destination, const std::string& relative);

}  // namespace kit

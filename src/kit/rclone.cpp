#include "kit/rclone.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "kit/list_file.h"
#include "kit/name_rules.h"
#include "kit/run_program.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// rclone's exit status when the source names no file or folder.
constexpr int kRcloneNotFound[] = {3, 4};

}  // namespace

ScratchFile::ScratchFile(const std::string& what) {
  std::random_device random;
  path_ = fs::temp_directory_path() /
          ("updater-kit-" + what + "-" + std::to_string(random()) + std::to_string(random()));
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::string ScratchFile::Utf8() const { return PathToUtf8(path_); }

void ScratchFile::WriteNames(const std::vector<std::string>& names) const {
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  for (const std::string& name : names) out << name << '\n';
  out.close();
  if (!out) throw std::runtime_error("cannot write " + Utf8());
}

int Rclone::Run(const std::vector<std::string>& arguments, bool quiet) const {
  const int status = RunProgram(program_, arguments, quiet);
  if (status < 0) {
    throw std::runtime_error("cannot start " + program_ +
                             " (install Debian's rclone, or name the program with --rclone)");
  }
  return status;
}

std::optional<std::string> Rclone::Read(const std::string& place) const {
  ScratchFile copy("read");
  const std::vector<std::string> fetch = {"copyto", "--retries", "1", place, copy.Utf8()};
  // A destination without the file yet (the first publish) is not worth rclone's complaint.
  int status = Run(fetch, true);
  if (std::find(std::begin(kRcloneNotFound), std::end(kRcloneNotFound), status) !=
      std::end(kRcloneNotFound))
    return std::nullopt;
  if (status != 0) status = Run(fetch);  // once more, for rclone to say why
  if (status != 0) {
    throw std::runtime_error("cannot read " + place + " (rclone exit status " +
                             std::to_string(status) + ")");
  }
  std::error_code error;
  if (!fs::exists(copy.path(), error)) return std::nullopt;
  return ReadListFile(copy.path());
}

std::string AtDestination(const std::string& destination, const std::string& relative) {
  if (destination.empty()) return relative;
  const char last = destination.back();
  return destination + (last == '/' || last == ':' || last == '\\' ? "" : "/") + relative;
}

}  // namespace kit

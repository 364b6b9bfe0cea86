#include "kit/server_copy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "kit/chunk_publish.h"
#include "kit/list_commit.h"
#include "kit/list_file.h"
#include "kit/name_rules.h"
#include "kit/server_path.h"
#include "list/update_list.h"
#include "os/sha256.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> RecordFiles(const fs::path& server) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::directory_iterator(server / kPublishedFolder, error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::optional<std::string> PlainRelative(std::string path) {
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty() || path.find('\\') != std::string::npos) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

bool IsPublishedRecord(std::string_view relative) {
  const std::string_view folder = kPublishedFolder;
  return relative.substr(0, folder.size()) == folder &&
         (relative.size() == folder.size() || relative[folder.size()] == '/');
}

std::vector<std::string> CopyFiles(const fs::path& server) {
  const std::string pending = PathToUtf8(PendingName(""));
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(server, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string relative = PathToUtf8(it->path().lexically_relative(server));
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // A list the kit is still writing (a kill came between its steps) is no file of the copy
    // yet.
    if (IsPublishedRecord(relative) || relative.ends_with(pending)) continue;
    files.push_back(relative);
  }
  if (error) throw std::runtime_error("cannot read the folder " + PathToUtf8(server));
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FilesNamedBy(std::string_view listText) {
  std::vector<std::string> named;
  list::ForEachListLine(listText, "", [&](const list::ListLine& line) {
    if (line.kind != list::ListLineKind::Entry) return;
    if (auto relative = PlainRelative(ServerFileOf(line.pathField))) named.push_back(*relative);
  });
  for (std::string& file : ChunkFilesNamedBy(listText)) named.push_back(std::move(file));
  return named;
}

void RecordPublished(const fs::path& server, std::string_view listText) {
  const std::vector<fs::path> record = RecordFiles(server);
  if (!record.empty() && ReadListFile(record.back()) == listText) return;
  // Named by the time of publishing too, for whoever reads the folder.
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  const std::string tag = os::Sha256HexOf(listText).substr(0, 16);
  // A number first, one more than the newest's, so that lists of one second sort too.
  unsigned long number = 1;
  if (!record.empty()) {
    const std::string last = PathToUtf8(record.back().filename());
    number = std::strtoul(last.c_str(), nullptr, 10) + 1;
  }
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "%06lu", number);
  fs::create_directories(server / kPublishedFolder);
  CommitList(server / kPublishedFolder / (std::string(sequence) + "-" + stamp + "-" + tag + ".txt"),
             listText, std::nullopt);
}

std::vector<std::string> LastPublished(const fs::path& server, std::size_t count) {
  const std::vector<fs::path> record = RecordFiles(server);
  std::vector<std::string> texts;
  for (auto it = record.rbegin(); it != record.rend() && texts.size() < count; ++it)
    texts.push_back(ReadListFile(*it));
  return texts;
}

}  // namespace kit

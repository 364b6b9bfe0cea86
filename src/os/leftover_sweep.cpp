#include "os/leftover_sweep.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "os/files_platform.h"
#include "os/own_names.h"
#include "os/replacement.h"
#include "os/sibling_names.h"

namespace os {

namespace fs = std::filesystem;

namespace {

using NameSet = std::unordered_set<fs::path::string_type>;

// A name in a folder that is one of ours, as ParseSiblingName reads it.
struct Sibling {
  fs::path path;
  SiblingOf of;
  bool folder = false;  // a real folder, which is never taken
};

// The names of ours in `folder` (the working directory when empty), and its links by name.
struct FolderReading {
  std::vector<Sibling> siblings;
  NameSet links;
};

// The length of `path` up to and with its last separator byte; 0 when it has none.
std::size_t FolderPartLength(std::string_view path) {
  // Compared byte by byte with the few separators, rather than a search of the set for each
  // byte of each path of a long list.
  const std::string_view separators = kFolderSeparators;
  for (std::size_t i = path.size(); i-- > 0;) {
    for (const char separator : separators) {
      if (path[i] == separator) return i + 1;
    }
  }
  return 0;
}

FolderReading ReadFolder(const fs::path& folder) {
  FolderReading reading;
  std::vector<FolderEntry> entries;
  ListFolder(folder, entries);
  for (FolderEntry& entry : entries) {
    fs::path::string_type name = entry.path.filename().native();
    if (entry.link) reading.links.insert(name);
    if (std::optional<SiblingOf> of = ParseSiblingName(name)) {
      reading.siblings.push_back({std::move(entry.path), std::move(*of), entry.folder});
    }
  }
  return reading;
}

// The old contents of the file `file` that runs set aside while it was in use (files, never
// folders), of which those to remove are added to `leftovers`. While the file is there, all of
// them. Without it, a run was stopped between setting its old content aside and moving the new
// one in: the newest copy (the last written; two alike, the higher number) is the player's file
// and takes its name again. That copy stays where it is when a folder has the name, when the
// name cannot be looked up, or when the move back fails: a later start tries again.
void SettleSetAside(const fs::path& file, const std::vector<const Sibling*>& copies,
                    std::vector<fs::path>& leftovers) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    for (const Sibling* copy : copies) leftovers.push_back(copy->path);
    return;
  }
  const Sibling* newest = nullptr;
  std::pair<std::int64_t, int> newestAt;
  for (const Sibling* copy : copies) {
    // Only a file of ours can be the player's file: a link, a second name of a file elsewhere
    // or a FIFO under such a name would make the player's name lead out of the game folder.
    if (LookAtOwnName(copy->path, OwnKind::File) != OwnFound::Right) continue;
    const std::optional<FileStamp> stamp = StampOf(copy->path);
    const std::pair<std::int64_t, int> at(stamp ? stamp->modified : INT64_MIN,
                                          copy->of.setAsideNumber.value_or(0));
    if (newest == nullptr || at > newestAt) {
      newest = copy;
      newestAt = at;
    }
  }
  for (const Sibling* copy : copies) {
    if (copy != newest) leftovers.push_back(copy->path);
  }
  if (newest != nullptr && status.type() == fs::file_type::not_found) {
    MoveToFreeName(newest->path, file);
  }
}

}  // namespace

void RemoveLeftoversOf(const std::vector<std::string_view>& paths,
                       const std::vector<std::string>& keptPartTags) {
  const auto tagOf = [&](std::size_t index) -> const std::string& {
    static const std::string kNone;
    return index < keptPartTags.size() ? keptPartTags[index] : kNone;
  };
  const auto native = [&](std::size_t index) { return PlatformPath(std::string(paths[index])); };
  // The list's files by folder, as runs of places in the list (first, end). A long list names
  // many files in few folders, mostly one folder after the other: a path that starts as the one
  // before it, up to its last separator, lies in the same folder, and costs no conversion. (A
  // separator byte is never the lead byte of a GBK character, so the start converts alike.)
  using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
  std::map<fs::path, Runs> listed;
  Runs* lastFolder = nullptr;
  fs::path lastFolderPath;
  std::string_view lastStart;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view start = paths[i].substr(0, FolderPartLength(paths[i]));
    if (lastFolder == nullptr || start != lastStart) {
      fs::path folder = native(i).parent_path();
      if (lastFolder == nullptr || folder != lastFolderPath) {
        lastFolder = &listed[folder];
        lastFolder->push_back({i, i});
        lastFolderPath = std::move(folder);
      }
      lastStart = start;
    }
    lastFolder->back().second = i + 1;
  }

  // Each folder is read once, whatever the number of files in the list. What is in it decides
  // how much of the list must be looked at: only a folder that holds names of ours needs the
  // stems of the files listed there, and only a listed link needs its target found (the
  // leftovers of a link lie beside the file it names). A folder with neither costs nothing
  // per listed file.
  std::map<fs::path, FolderReading> readings;
  const auto reading = [&](const fs::path& folder) -> const FolderReading& {
    auto found = readings.find(folder);
    if (found == readings.end()) found = readings.emplace(folder, ReadFolder(folder)).first;
    return found->second;
  };
  // The stems whose leftovers go, each with the name it stands for (empty when two listed names
  // share it), and the kept parts that stay: stem and tag.
  std::map<fs::path, std::unordered_map<fs::path::string_type, fs::path::string_type>> stems;
  std::map<fs::path, std::set<std::pair<fs::path::string_type, std::string>>> wanted;
  const auto add = [&](const fs::path& where, const fs::path::string_type& name,
                       const std::string& tag) {
    fs::path::string_type stem = SiblingStem(name);
    if (!tag.empty()) wanted[where].insert({stem, tag});
    const auto [it, added] = stems[where].emplace(std::move(stem), name);
    if (!added && it->second != name) it->second.clear();
  };
  for (const auto& [folder, runs] : listed) {
    const FolderReading& here = reading(folder);
    const bool oursHere = !here.siblings.empty();
    if (!oursHere && here.links.empty()) continue;
    for (const auto& [first, end] : runs) {
      for (std::size_t index = first; index < end; ++index) {
        const fs::path::string_type name = native(index).filename().native();
        if (here.links.count(name) != 0) {
          const fs::path target = ReplacementTarget(folder / name);
          add(target.parent_path(), target.filename().native(), tagOf(index));
        } else if (oursHere) {
          add(folder, name, tagOf(index));
        }
      }
    }
  }
  for (const auto& [folder, names] : stems) {
    const auto& keep = wanted[folder];
    std::vector<fs::path> leftovers;
    // The old contents set aside, by the name they were set aside from.
    std::map<fs::path::string_type, std::vector<const Sibling*>> setAside;
    for (const Sibling& sibling : reading(folder).siblings) {
      const SiblingOf& of = sibling.of;
      const auto owner = names.find(of.stem);
      if (owner == names.end() || sibling.folder) continue;
      if (of.partTag && keep.count({of.stem, *of.partTag}) != 0) continue;
      if (of.setAsideNumber) {
        // Two listed names behind one stem: which one the copy was cannot be told, so it stays.
        if (!owner->second.empty()) setAside[owner->second].push_back(&sibling);
        continue;
      }
      leftovers.push_back(sibling.path);
    }
    for (const auto& [name, copies] : setAside) SettleSetAside(folder / name, copies, leftovers);
    for (const fs::path& leftover : leftovers) {
      if (!IsRealFolder(leftover)) RemoveFile(leftover);
    }
  }
}

}  // namespace os

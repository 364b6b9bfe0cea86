#include "app/verified_record.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "os/files.h"
#include "os/own_names.h"
#include "os/path_forms.h"
#include "os/sha256.h"
#include "os/sibling_names.h"
#include "util/hex.h"

std::string PartTag(const util::Sha256Digest& sha256) {
  return util::Sha256Hex(sha256).substr(0, os::kPartTagLength);
}

namespace app {

namespace {

constexpr std::string_view kHeader = "updater-record 1 ";
constexpr std::string_view kEnd = "end ";
// A list of the largest size the updater reads cannot name more; anything beyond is damage.
constexpr std::size_t kLongestRecord = 64u << 20;
// Above the coarsest time step of the file systems a game may be on (two seconds on FAT), and
// of the coarse clocks some kernels stamp files with.
constexpr int kRacyMarginSeconds = 3;

// An empty word is written "-", so that every word of a line holds a character.
std::string Hex(std::string_view bytes) { return bytes.empty() ? "-" : util::HexOf(bytes); }

std::optional<std::string> Unhex(std::string_view hex) {
  if (hex == "-") return std::string();
  return util::TextFromHex(hex);
}

// Splits off `count` space-separated words; the rest of the line (a name may hold spaces) is
// what remains in `line`.
bool Words(std::string_view& line, std::size_t count, std::vector<std::string_view>& words) {
  words.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0) return false;
    words.push_back(line.substr(0, space));
    line.remove_prefix(space + 1);
  }
  // With a count of 1, "ab12 my file.rar" gives the word "ab12" and leaves "my file.rar"; a line
  // with nothing after its words is refused.
  return !line.empty();
}

template <class Number>
bool ToNumber(std::string_view text, Number& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

VerifiedRecord VerifiedRecord::Parse(std::string_view bytes) {
  // The last line seals everything before it: a record cut anywhere, or changed, is no record.
  if (bytes.size() < 2 || bytes.back() != '\n') return {};
  const std::size_t sealAt = bytes.rfind('\n', bytes.size() - 2);
  if (sealAt == std::string_view::npos) return {};
  const std::string_view body = bytes.substr(0, sealAt + 1);
  const std::string_view seal = bytes.substr(sealAt + 1, bytes.size() - sealAt - 2);
  if (seal.substr(0, kEnd.size()) != kEnd || seal.substr(kEnd.size()) != os::Sha256HexOf(body))
    return {};

  VerifiedRecord record;
  std::size_t at = 0;
  std::vector<std::string_view> words;
  bool first = true;
  Archive* archive = nullptr;  // the archive the "e" lines that follow belong to
  while (at < body.size()) {
    const std::size_t end = body.find('\n', at);
    std::string_view line = body.substr(at, end - at);
    at = end + 1;
    if (first) {
      first = false;
      std::int64_t savedAt = 0;
      if (line.substr(0, kHeader.size()) != kHeader ||
          !ToNumber(line.substr(kHeader.size()), savedAt)) {
        return {};
      }
      record.savedAt_ = savedAt;
      continue;
    }
    // "f": a file the updater found with its digest; "w": one it wrote itself.
    const char kind = line.empty() ? '\0' : line[0];
    if ((line.substr(0, 2) == "f " || line.substr(0, 2) == "w ") &&
        (line.remove_prefix(2), Words(line, 6, words))) {
      File file;
      file.placed = kind == 'w';
      const auto digest = util::ParseSha256Field("sha256:" + std::string(words[0]));
      if (!digest || !ToNumber(words[1], file.stamp.size) ||
          !ToNumber(words[2], file.stamp.modified) || !ToNumber(words[3], file.stamp.changed) ||
          !ToNumber(words[4], file.stamp.volume) || !ToNumber(words[5], file.stamp.id)) {
        return {};
      }
      file.digest = *digest;
      record.files_[std::string(line)] = file;
    } else if (line.substr(0, 2) == "a " && (line.remove_prefix(2), Words(line, 1, words))) {
      const auto digest = util::ParseSha256Field("sha256:" + std::string(words[0]));
      if (!digest) return {};
      archive = &record.archives_[std::string(line)];
      *archive = Archive{*digest, {}};
    } else if ((line.substr(0, 2) == "e " || line.substr(0, 2) == "d ") && archive) {
      // "e": a placed file without its digest, as earlier versions wrote them; "d": with it.
      const bool hashed = line[0] == 'd';
      line.remove_prefix(2);
      if (!Words(line, hashed ? 6 : 5, words)) return {};
      PlacedFile file;
      if (hashed) {
        file.digest = util::ParseSha256Field("sha256:" + std::string(words[0]));
        if (!file.digest) return {};
        words.erase(words.begin());
      }
      const auto path = Unhex(line);
      if (!path || path->empty() || !ToNumber(words[0], file.stamp.size) ||
          !ToNumber(words[1], file.stamp.modified) || !ToNumber(words[2], file.stamp.changed) ||
          !ToNumber(words[3], file.stamp.volume) || !ToNumber(words[4], file.stamp.id)) {
        return {};
      }
      file.path = *path;
      archive->files.push_back(std::move(file));
    } else if (line.substr(0, 2) == "p " && (line.remove_prefix(2), Words(line, 2, words))) {
      const auto validator = Unhex(words[1]);
      if (!validator) return {};
      record.parts_[std::string(line)] = Part{std::string(words[0]), *validator};
    } else {
      return {};
    }
  }
  if (first) return {};
  return record;
}

std::string VerifiedRecord::Text(std::int64_t now) const {
  std::string text = std::string(kHeader) + std::to_string(now) + "\n";
  for (const auto& [name, file] : files_) {
    text += (file.placed ? "w " : "f ") + util::Sha256Hex(file.digest) + " " +
            std::to_string(file.stamp.size) + " " + std::to_string(file.stamp.modified) + " " +
            std::to_string(file.stamp.changed) + " " + std::to_string(file.stamp.volume) + " " +
            std::to_string(file.stamp.id) + " " + name + "\n";
  }
  for (const auto& [name, part] : parts_) {
    text += "p " + part.tag + " " + Hex(part.validator) + " " + name + "\n";
  }
  for (const auto& [name, archive] : archives_) {
    text += "a " + util::Sha256Hex(archive.digest) + " " + name + "\n";
    for (const PlacedFile& file : archive.files) {
      text += file.digest ? "d " + util::Sha256Hex(*file.digest) + " " : std::string("e ");
      text += std::to_string(file.stamp.size) + " " + std::to_string(file.stamp.modified) + " " +
              std::to_string(file.stamp.changed) + " " + std::to_string(file.stamp.volume) + " " +
              std::to_string(file.stamp.id) + " " + Hex(file.path) + "\n";
    }
  }
  return text + std::string(kEnd) + os::Sha256HexOf(text) + "\n";
}

std::optional<util::Sha256Digest> VerifiedRecord::Known(const std::string& name,
                                                        const os::FileStamp& stamp) const {
  const auto found = files_.find(name);
  if (found == files_.end() || !Unchanged(found->second.stamp, stamp)) return std::nullopt;
  return found->second.digest;
}

VerifiedRecord::Standing VerifiedRecord::Compare(const os::FileStamp& recorded,
                                                 const os::FileStamp& now) const {
  if (!savedAt_ || recorded != now) return Standing::Changed;
  const std::int64_t trustedBefore = *savedAt_ - kRacyMarginSeconds * os::FileClockSecond();
  // Only the write time tells of a change of content; the change time moves with attributes.
  return now.modified < trustedBefore ? Standing::Unchanged : Standing::Recent;
}

std::optional<util::Sha256Digest> VerifiedRecord::RecordedWithStamp(
    const os::FileStamp& now) const {
  if (!savedAt_) return std::nullopt;
  if (!byId_) {
    byId_.emplace();
    for (const auto& [name, file] : files_) {
      if (file.placed) byId_->emplace(std::make_pair(file.stamp.volume, file.stamp.id), file);
    }
  }
  const auto [first, last] = byId_->equal_range(std::make_pair(now.volume, now.id));
  for (auto it = first; it != last; ++it) {
    if (it->second.stamp == now) return it->second.digest;
  }
  return std::nullopt;
}

bool VerifiedRecord::StillInPlace(const std::filesystem::path& destination,
                                  const std::vector<PlacedFile>& files, const DigestReader& holds,
                                  const std::function<bool()>& answer) const {
  // Each folder is read once for the stamps of all its files.
  os::FolderStamps stamps;
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (answer && !answer()) return false;
    const PlacedFile& file = files[index];
    // The record keeps "/" between folders; a destination in the long form takes only "\\".
    const std::filesystem::path path = destination / os::PathFromUtf8(file.path).make_preferred();
    const std::optional<os::FileStamp> stamp = stamps.Of(path);
    if (!stamp) return false;
    switch (Compare(file.stamp, *stamp)) {
      case Standing::Unchanged:
        continue;
      case Standing::Recent:
        // Written too close to the record for its stamp to tell (or dated ahead of the clock,
        // as an archive packed on a clock ahead leaves its entries): its content tells.
        if (file.digest && holds(path, *stamp, *file.digest)) continue;
        return false;
      case Standing::Changed:
        break;
    }
    // Replaced since by another line of the list, which put its own content in place or found
    // it there: the file is as the run left it, and the line that wrote it last decides. That
    // line's record is held to the same rule.
    const std::optional<util::Sha256Digest> other = RecordedWithStamp(*stamp);
    if (!other) return false;
    if (Compare(*stamp, *stamp) != Standing::Unchanged && !holds(path, *stamp, *other)) {
      return false;
    }
  }
  return true;
}

void VerifiedRecord::RememberArchive(const std::string& name, const util::Sha256Digest& digest,
                                     std::vector<PlacedFile> files) {
  archives_[name] = Archive{digest, std::move(files)};
}

// Compares the archive's digest only; whether its files are still as placed is for the caller to
// ask of Unchanged, one by one. An archive that placed no files gives an empty vector, not null.
// The pointer leads into the record and ends with the entry.
const std::vector<VerifiedRecord::PlacedFile>* VerifiedRecord::AppliedArchive(
    const std::string& name, const util::Sha256Digest& digest) const {
  const auto found = archives_.find(name);
  if (!savedAt_ || found == archives_.end() || found->second.digest != digest) return nullptr;
  return &found->second.files;
}

const std::vector<VerifiedRecord::PlacedFile>* VerifiedRecord::ArchivePlaced(
    const std::string& name) const {
  const auto found = archives_.find(name);
  if (!savedAt_ || found == archives_.end()) return nullptr;
  return &found->second.files;
}

std::multimap<std::pair<std::uint64_t, std::uint64_t>, VerifiedRecord::Holder>
VerifiedRecord::Holders() const {
  std::multimap<std::pair<std::uint64_t, std::uint64_t>, Holder> holders;
  for (const auto& [name, file] : files_) {
    holders.emplace(std::make_pair(file.stamp.volume, file.stamp.id), Holder{name, file.stamp});
  }
  for (const auto& [name, archive] : archives_) {
    for (const PlacedFile& file : archive.files) {
      holders.emplace(std::make_pair(file.stamp.volume, file.stamp.id), Holder{name, file.stamp});
    }
  }
  return holders;
}

void VerifiedRecord::Remember(const std::string& name, const os::FileStamp& stamp,
                              const util::Sha256Digest& digest, bool placed) {
  File& file = files_[name];
  placed = placed || (file.placed && file.stamp == stamp && file.digest == digest);
  file = File{stamp, digest, placed};
  byId_.reset();
}

std::optional<VerifiedRecord::PlacedByUs> VerifiedRecord::Placed(const std::string& name) const {
  const auto found = files_.find(name);
  if (!savedAt_ || found == files_.end() || !found->second.placed) return std::nullopt;
  return PlacedByUs{found->second.stamp, found->second.digest};
}

bool VerifiedRecord::Forget(const std::string& name) {
  byId_.reset();
  const bool held = files_.erase(name) + archives_.erase(name) > 0;
  return held;
}

// A validator belongs to one content: when the tag differs, the kept part is of something else and
// the answer is "", as for an unknown name.
std::string VerifiedRecord::PartValidator(const std::string& name, const std::string& tag) const {
  const auto found = parts_.find(name);
  return found != parts_.end() && found->second.tag == tag ? found->second.validator
                                                           : std::string();
}

void VerifiedRecord::RememberPart(const std::string& name, const std::string& tag,
                                  const std::string& validator) {
  parts_[name] = Part{tag, validator};
}

void VerifiedRecord::ForgetPart(const std::string& name) { parts_.erase(name); }

void VerifiedRecord::KeepOnly(std::vector<std::string_view> names) {
  // Sorted once and searched, rather than copied into a set: a list may name 100 000 files.
  std::sort(names.begin(), names.end());
  byId_.reset();
  const auto listed = [&](const std::string& name) {
    return std::binary_search(names.begin(), names.end(), std::string_view(name));
  };
  for (auto it = files_.begin(); it != files_.end();) {
    it = listed(it->first) ? std::next(it) : files_.erase(it);
  }
  for (auto it = parts_.begin(); it != parts_.end();) {
    it = listed(it->first) ? std::next(it) : parts_.erase(it);
  }
  for (auto it = archives_.begin(); it != archives_.end();) {
    it = listed(it->first) ? std::next(it) : archives_.erase(it);
  }
}

VerifiedRecord LoadRecord(const std::string& path) {
  try {
    // A link, a second name, a FIFO or a folder is refused, without waiting: no record.
    return VerifiedRecord::Parse(
        os::ReadOwnFile(os::PlatformPath(path), os::OwnKind::File, kLongestRecord, path));
  } catch (...) {
    return {};
  }
}

void SaveRecord(const std::string& path, const VerifiedRecord& record) {
  // The replacement writes through a link to the file it names; the record is ours alone, and
  // whatever else has its name goes first.
  os::ClearWrongOwnName(os::PlatformPath(path), os::OwnKind::File);
  os::WriteWholeFile(path, record.Text(os::FileClockNow()));
}

}  // namespace app

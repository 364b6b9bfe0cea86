// The record of files the updater wrote or checked itself: for each local name, the stamp the
// file had then and its SHA-256. A file whose stamp is still the recorded one is taken as
// having the recorded digest without being read. The record is only ever a saving: a missing,
// damaged or foreign one costs one reading of each file, never a failed line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_stamp.h"
#include "util/sha256_text.h"

// The tag a kept part of a transfer for the content `sha256` carries in its name.
std::string PartTag(const util::Sha256Digest& sha256);

namespace app {

class VerifiedRecord {
 public:
  // The record its text holds; an empty one for a text that is cut, damaged or of another form.
  static VerifiedRecord Parse(std::string_view bytes);
  // The text of the record, saved at the file system clock's `now`.
  std::string Text(std::int64_t now) const;

  // The digest of the file at `name` when its stamp is the recorded one and the record was
  // saved more than a few seconds after the file's last write: a file changed within the same tick
  // of the clock as it was recorded could otherwise keep its stamp with other content.
  std::optional<util::Sha256Digest> Known(const std::string& name,
                                          const os::FileStamp& stamp) const;
  // `placed`: the updater wrote the file itself, rather than finding it with that digest. A
  // file found unchanged since the updater placed it stays placed.
  void Remember(const std::string& name, const os::FileStamp& stamp,
                const util::Sha256Digest& digest, bool placed = false);
  // The stamp and digest of `name` when the updater placed the file itself.
  struct PlacedByUs {
    os::FileStamp stamp;
    util::Sha256Digest digest{};
  };
  std::optional<PlacedByUs> Placed(const std::string& name) const;
  // True when the record held anything of `name`.
  bool Forget(const std::string& name);

  // The validator (ETag or Last-Modified) the server gave for the kept part of a transfer into
  // `name` whose content `tag` names; "" when none is known.
  std::string PartValidator(const std::string& name, const std::string& tag) const;
  void RememberPart(const std::string& name, const std::string& tag, const std::string& validator);
  void ForgetPart(const std::string& name);

  // An archive applied whole: its digest, and the stamp each file it put in place had then
  // (paths relative to the folder it was unpacked into, in UTF-8), with the file's digest as it
  // was placed where it is known (records of earlier versions keep none).
  struct PlacedFile {
    std::string path;
    os::FileStamp stamp;
    std::optional<util::Sha256Digest> digest;
  };
  void RememberArchive(const std::string& name, const util::Sha256Digest& digest,
                       std::vector<PlacedFile> files);
  // The files the archive at `name` put in place, when it was the content `digest` names.
  const std::vector<PlacedFile>* AppliedArchive(const std::string& name,
                                                const util::Sha256Digest& digest) const;
  // How a file whose recorded stamp is `recorded` and whose stamp is now `now` stands: changed;
  // unchanged, by the rule of Known; or with the recorded stamp but written too close to the
  // record's saving (or after it: a clock ahead) for the stamp to tell, so that only its content
  // can.
  enum class Standing { Changed, Unchanged, Recent };
  Standing Compare(const os::FileStamp& recorded, const os::FileStamp& now) const;
  bool Unchanged(const os::FileStamp& recorded, const os::FileStamp& now) const {
    return Compare(recorded, now) == Standing::Unchanged;
  }
  // The digest recorded for a listed file that the updater placed and that has the stamp `now`
  // (the same file, unchanged since, or recent), when there is one: a file another line put in
  // place.
  std::optional<util::Sha256Digest> RecordedWithStamp(const os::FileStamp& now) const;

  // The files the archive at `name` put in place, whatever its content was.
  const std::vector<PlacedFile>* ArchivePlaced(const std::string& name) const;
  // Every file the record holds, by its number on its volume, with the name of the line that
  // placed or checked it (the archive's local name for an archive's file) and its stamp then:
  // a number may have gone to another file since.
  struct Holder {
    std::string name;
    os::FileStamp stamp;
  };
  std::multimap<std::pair<std::uint64_t, std::uint64_t>, Holder> Holders() const;

  // Whether every file of `files` (as AppliedArchive gives them) still stands below
  // `destination` as the updater left it: unchanged by the rule of Known, or, where the stamp
  // is too young to tell, with the digest recorded as it was placed; or written over since by
  // another listed line that placed it, as that line left it. `holds` reads a file against a digest
  // (false also when it cannot be read, or changed meanwhile).
  using DigestReader =
      std::function<bool(const std::filesystem::path& path, const os::FileStamp& stamp,
                         const util::Sha256Digest& sha256)>;
  // `answer`, when given, is called before each file, so that a caller can keep its window
  // answering through an archive of many entries; false ends the look, with the result false
  // (the record may have changed meanwhile: nothing of `files` is looked at again).
  bool StillInPlace(const std::filesystem::path& destination, const std::vector<PlacedFile>& files,
                    const DigestReader& holds, const std::function<bool()>& answer = nullptr) const;

  // Drops what concerns names outside `names`: the record stays as large as the list.
  void KeepOnly(std::vector<std::string_view> names);

  bool Empty() const { return files_.empty() && parts_.empty() && archives_.empty(); }

 private:
  struct File {
    os::FileStamp stamp;
    util::Sha256Digest digest{};
    bool placed = false;
  };
  struct Part {
    std::string tag;
    std::string validator;
  };
  std::map<std::string, File> files_;
  std::map<std::string, Part> parts_;
  struct Archive {
    util::Sha256Digest digest{};
    std::vector<PlacedFile> files;
  };
  std::map<std::string, Archive> archives_;
  // files_ by file id, made when first asked and dropped at every change of files_.
  mutable std::optional<std::multimap<std::pair<std::uint64_t, std::uint64_t>, File>> byId_;
  std::optional<std::int64_t> savedAt_;  // when the text it was read from was saved
};

// Reads the record at a GBK path; an empty record when it is missing, not a plain file (a
// folder, a link), larger than a list could make it, or damaged.
VerifiedRecord LoadRecord(const std::string& path);
// Writes the record whole or not at all; a link or other non-file at `path` is replaced, never
// followed. Throws os::FileError.
void SaveRecord(const std::string& path, const VerifiedRecord& record);

}  // namespace app

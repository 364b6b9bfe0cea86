// What a player's updater does with a line of the list and the folder it finds: nothing because
// the file is current, an archive applied again, the rest of a kept part fetched, or the whole
// file. The updater decides by these functions as it fetches each entry, and the operator's kit
// calls them to show what every player's updater will do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "os/sha256.h"
#include "update/record_keeper.h"
#include "util/sha256_text.h"

namespace update {

// One line of the list, as the engine takes it.
struct EntryLine {
  std::string url;        // the update address and the path (GBK)
  std::string localName;  // GBK, as the list has it
  std::optional<util::Sha256Digest> sha256;
  // The list says the server holds a chunked copy of the content (list/list_chunks.h).
  bool chunked = false;
};

// The folder a player's updater works in, as the decisions look at it.
class FolderView {
 public:
  virtual ~FolderView() = default;
  // The file a local name names; nothing for a name the folder cannot hold.
  virtual std::optional<std::filesystem::path> FileOf(const std::string& localName) const = 0;
  // The folder archives unpack into, which the record's paths of an archive's files are
  // relative to.
  virtual std::filesystem::path Destination() const = 0;
  // Feeds the file at `path` from byte `from` on into `hasher`: the bytes read, nothing when it
  // cannot be read or the reading was stopped.
  virtual std::optional<std::uint64_t> Read(const std::filesystem::path& path,
                                            os::Sha256Hasher& hasher, std::uint64_t from) = 0;
  // An applied archive's files are about to be looked at; before each, Answer is called, and
  // false ends the look.
  virtual void LookBegins() {}
  virtual bool Answer() { return true; }
  // Whether the work must stop (the updater's window was closed).
  virtual bool Closed() const { return false; }
};

// The archive lines listed after the entry being decided, each given to `visit` with its
// local name and digest, until `visit` returns true.
using LaterArchives =
    std::function<void(const std::function<bool(const std::string& localName,
                                                const util::Sha256Digest& sha256)>& visit)>;

enum class Way {
  Current,       // the file has the listed digest: no request
  Applied,       // an archive applied whole, every file it put in place unchanged: no request
  ApplyAgain,    // an archive received and checked but not applied: unpacked, no request
  LaterArchive,  // a later archive line put the file in place and decides it: no request
  Received,      // a kept part holds the whole content: put in place, no request
  Resume,        // the rest of a kept part is fetched
  Fetch,         // the whole file is fetched
  Chunks,        // the chunks the player lacks are fetched from the content's copy
  Closed,        // the window was closed while the folder was looked at
};

// The word of a way, as the kit and the log name it: "current", "applied", "resume"...
const char* WayName(Way way);

// Whether the way sends a request.
inline bool Fetches(Way way) {
  return way == Way::Resume || way == Way::Fetch || way == Way::Chunks;
}

// The first half, before anything of the line is written: Current, Applied, ApplyAgain,
// LaterArchive or Closed, or Fetch when the line must be fetched (with a digest, its kept
// part then decides between Received, Resume and Fetch). A file read to learn its digest goes
// into the record.
Way DecideBeforeFetch(const EntryLine& line, FolderView& folder, RecordKeeper& record,
                      const LaterArchives& later);

// What a kept part of `held` bytes at `part` holds, read into `hasher`. A hash state beside the
// part that speaks for it as it stands (part_hash_state.h) spares reading what it covers.
enum class PartState { Empty, Unreadable, Prefix, Whole, Closed };
PartState ExaminePart(FolderView& folder, const std::filesystem::path& part, std::uint64_t held,
                      const util::Sha256Digest& sha256, os::Sha256Hasher& hasher);

// The whole decision for a line, as the updater reaches it at its start: the way, and the bytes
// of a kept part it goes on from. A line whose content has a copy goes the chunked way (unless a
// kept part holds it whole); what that moves depends on the copy's index (chunks/chunk_plan.h).
struct Verdict {
  Way way = Way::Fetch;
  std::uint64_t held = 0;
};
Verdict DecideEntry(const EntryLine& line, FolderView& folder, RecordKeeper& record,
                    const LaterArchives& later);

// The body bytes a player moves for the line, for a file of `size` bytes.
std::uint64_t BytesMoved(const Verdict& verdict, std::uint64_t size);

}  // namespace update

// The hashing of a kept part so far, kept in a small file beside it (PartHashName), so that a
// transfer that goes on hashes only what it adds instead of reading back what the part holds.
// The file is sealed by its own digest and bound to the content the part is for and to the
// part's stamp when it was written: it is taken up only while the part is as the updater left
// it, the trust the record of verified files gives a file's stamp. A part only ever grows by
// the updater's appends, and a kill between a block and the state written after it leaves the
// part one block longer than the state says: the same file (its volume and number), grown by
// at most kLargestGrowthAfterState and written no earlier, still matches, and only what the
// state does not cover is read. A state that does not match, or a file of another kind at its
// name, is ignored and the part hashed from its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "os/file_stamp.h"
#include "os/hash_worker.h"
#include "os/own_names.h"
#include "os/sha256.h"
#include "util/sha256_text.h"

namespace os {

// Two receive blocks: more than the one block a kill can leave unrecorded.
inline constexpr std::uint64_t kLargestGrowthAfterState = 8 << 20;

// The state file's text for the part's first `hashed.length` bytes, the part then having
// `partStamp`, for `content`; and back: nothing for a text that is not whole and sealed.
std::string PartHashText(const util::Sha256Digest& content, const FileStamp& partStamp,
                         const HashWorker::Checkpoint& hashed);
struct PartHashRead {
  util::Sha256Digest content{};
  FileStamp partStamp;
  HashWorker::Checkpoint hashed;
};
std::optional<PartHashRead> ReadPartHashText(std::string_view text);

class PartHashState {
 public:
  // The state beside the part at `part` (native), the part being for `content`.
  PartHashState(std::filesystem::path part, const util::Sha256Digest& content);
  PartHashState(const PartHashState&) = delete;
  PartHashState& operator=(const PartHashState&) = delete;

  // A hasher over the part's first bytes (its Length(), at most the part's size) when the
  // state file is bound to this content and to the part as it stands now; else nothing.
  std::optional<Sha256Hasher> Load() const;

  // Writes down that the part, of `partStamp` now, hashes to `hashed` over its first bytes.
  // Never throws: a state that cannot be written only costs the next attempt a read.
  void Save(const HashWorker::Checkpoint& hashed, const FileStamp& partStamp);

  // Removes the state file (the part is done with, or holds what no state speaks for).
  void Remove();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path part_;
  std::filesystem::path path_;
  util::Sha256Digest content_{};
  OwnHandle handle_;  // open for rewriting from the first Save on
  bool unwritable_ = false;
};

}  // namespace os

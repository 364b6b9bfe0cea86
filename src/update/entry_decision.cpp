#include "update/entry_decision.h"

#include <system_error>
#include <vector>

#include "list/update_list.h"
#include "os/file_stamp.h"
#include "os/part_hash_state.h"
#include "os/sibling_names.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Whether the file at `path`, whose stamp is `stamp`, has the digest `sha256` by reading it. A
// file that changed while it was read proves nothing.
bool HoldsDigest(FolderView& folder, const fs::path& path, const os::FileStamp& stamp,
                 const util::Sha256Digest& sha256) {
  os::Sha256Hasher hasher;
  const std::optional<std::uint64_t> read = folder.Read(path, hasher, 0);
  return read && *read == stamp.size && os::StampOf(path) == stamp && hasher.Finish() == sha256;
}

app::VerifiedRecord::DigestReader ReaderOf(FolderView& folder) {
  return [&folder](const fs::path& path, const os::FileStamp& stamp,
                   const util::Sha256Digest& sha256) {
    return HoldsDigest(folder, path, stamp, sha256);
  };
}

// Whether the archive the record says was applied with the digest `sha256` still has every
// file it put in place unchanged. An archive of many entries costs a look at each: a close
// ends the look (the close work may change the record: nothing of it is looked at again).
bool ArchiveStillInPlace(const EntryLine& line, FolderView& folder, const RecordKeeper& record) {
  const auto* files = record.Record().AppliedArchive(line.localName, *line.sha256);
  if (!files) return false;
  folder.LookBegins();
  return record.Record().StillInPlace(folder.Destination(), *files, ReaderOf(folder),
                                      [&folder] { return folder.Answer(); });
}

// Whether the file at `path` already has the digest `sha256`: by the record, or by reading it
// (which the record then keeps).
bool AlreadyCurrent(const EntryLine& line, const fs::path& path, FolderView& folder,
                    RecordKeeper& record) {
  const std::optional<os::FileStamp> stamp = os::StampOf(path);
  if (!stamp) return false;
  if (const auto known = record.Record().Known(line.localName, *stamp))
    return *known == *line.sha256;
  os::Sha256Hasher hasher;
  const std::optional<std::uint64_t> read = folder.Read(path, hasher, 0);
  if (!read || *read != stamp->size || os::StampOf(path) != stamp) return false;
  const util::Sha256Digest digest = hasher.Finish();
  record.Record().Remember(line.localName, *stamp, digest);
  record.Changed();
  return digest == *line.sha256;
}

// Whether the file at `path` is, by the record, as an archive line listed after this one put
// it in place: that line decides the file's content, and this one has nothing to fetch.
bool PlacedByALaterArchive(const fs::path& path, FolderView& folder, const RecordKeeper& record,
                           const LaterArchives& later) {
  if (!later) return false;
  const std::optional<os::FileStamp> stamp = os::StampOf(path);
  if (!stamp) return false;
  bool placed = false;
  later([&](const std::string& localName, const util::Sha256Digest& sha256) {
    const auto* files = record.Record().AppliedArchive(localName, sha256);
    if (!files) return false;
    for (const app::VerifiedRecord::PlacedFile& file : *files) {
      // The same file as the archive left it: its number on its volume may have gone to
      // another file since, its whole stamp not. Whether the stamp can be trusted, the
      // record's rule.
      if (file.stamp != *stamp) continue;
      placed = record.Record().StillInPlace(folder.Destination(), {file}, ReaderOf(folder));
      return true;
    }
    return false;
  });
  return placed;
}

}  // namespace

const char* WayName(Way way) {
  switch (way) {
    case Way::Current:
      return "current";
    case Way::Applied:
      return "applied";
    case Way::ApplyAgain:
      return "apply-again";
    case Way::LaterArchive:
      return "later-archive";
    case Way::Received:
      return "received";
    case Way::Resume:
      return "resume";
    case Way::Fetch:
      return "fetch";
    case Way::Chunks:
      return "chunks";
    case Way::Closed:
      return "closed";
  }
  return "";
}

Way DecideBeforeFetch(const EntryLine& line, FolderView& folder, RecordKeeper& record,
                      const LaterArchives& later) {
  // Without a digest there is nothing to know a file by: it is fetched.
  if (!line.sha256) return Way::Fetch;
  const bool archive = list::IsArchiveName(line.localName);
  // An archive is applied once: while every file it put in place is unchanged, its line is
  // done.
  if (archive && ArchiveStillInPlace(line, folder, record)) return Way::Applied;
  const std::optional<fs::path> path = folder.FileOf(line.localName);
  const bool current = path && AlreadyCurrent(line, *path, folder, record);
  if (folder.Closed()) return Way::Closed;
  // A plain file that has the listed digest costs no request; so does an archive that a
  // stopped run received but did not apply (an archive goes once applied).
  if (current) return archive ? Way::ApplyAgain : Way::Current;
  // Two lines that write one file: the later one's content stands, at no cost.
  if (!archive && path && PlacedByALaterArchive(*path, folder, record, later))
    return Way::LaterArchive;
  return Way::Fetch;
}

PartState ExaminePart(FolderView& folder, const fs::path& part, std::uint64_t held,
                      const util::Sha256Digest& sha256, os::Sha256Hasher& hasher) {
  if (held == 0) return PartState::Empty;
  // The digest covers the whole file: what the part holds is read first, but for what a hash
  // state kept beside it already covers.
  if (std::optional<os::Sha256Hasher> kept = os::PartHashState(part, sha256).Load()) {
    os::Sha256Hasher goneOn = std::move(*kept);
    const std::uint64_t from = goneOn.Length();
    const std::optional<std::uint64_t> read = folder.Read(part, goneOn, from);
    if (folder.Closed()) return PartState::Closed;
    if (read && from + *read == held) {
      hasher = std::move(goneOn);
      return hasher.Peek() == sha256 ? PartState::Whole : PartState::Prefix;
    }
  }
  const std::optional<std::uint64_t> read = folder.Read(part, hasher, 0);
  if (folder.Closed()) return PartState::Closed;
  if (!read || *read != held) return PartState::Unreadable;
  return hasher.Peek() == sha256 ? PartState::Whole : PartState::Prefix;
}

Verdict DecideEntry(const EntryLine& line, FolderView& folder, RecordKeeper& record,
                    const LaterArchives& later) {
  Verdict verdict{DecideBeforeFetch(line, folder, record, later), 0};
  if (verdict.way != Way::Fetch || !line.sha256) return verdict;
  const std::optional<fs::path> path = folder.FileOf(line.localName);
  if (!path) return verdict;
  const fs::path part = os::PartName(*path, PartTag(*line.sha256));
  std::error_code error;
  const std::uintmax_t held = fs::file_size(part, error);
  if (error) {
    if (line.chunked) verdict.way = Way::Chunks;
    return verdict;
  }
  os::Sha256Hasher hasher;
  switch (ExaminePart(folder, part, held, *line.sha256, hasher)) {
    case PartState::Whole:
      verdict.way = Way::Received;
      break;
    case PartState::Prefix:
      verdict.way = Way::Resume;
      verdict.held = held;
      break;
    case PartState::Closed:
      verdict.way = Way::Closed;
      break;
    case PartState::Empty:
    case PartState::Unreadable:
      break;
  }
  if (line.chunked && Fetches(verdict.way)) verdict.way = Way::Chunks;
  return verdict;
}

std::uint64_t BytesMoved(const Verdict& verdict, std::uint64_t size) {
  if (!Fetches(verdict.way)) return 0;
  return size > verdict.held ? size - verdict.held : 0;
}

}  // namespace update

#include "update/entry_engine.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/built_in_key.h"
#include "app/mirrors.h"
#include "app/own_files.h"
#include "list/update_list.h"
#include "os/file_digest.h"
#include "os/file_stamp.h"
#include "os/hash_worker.h"
#include "os/part_hash_state.h"
#include "os/path_forms.h"
#include "os/sha256.h"
#include "os/staging_folder.h"
#include "unrar/unrar_archive.h"
#include "update/body_sinks.h"
#include "update/entry_failure.h"
#include "util/cleanup.h"

namespace update {
namespace {

constexpr int kRangeNotSatisfiable = 416;

// A file of a batch from this size on is set on its way to the disk as soon as it is complete,
// so that its writing overlaps the next transfers. A smaller one is left to its batch's
// write-out, which stores the small files of a batch together: sent one by one, thousands of
// small writes cost the disk more than the batch saves.
constexpr std::uint64_t kEarlyWriteOutBytes = 256 * 1024;

void StartWriteOut(os::OutputFile& file, std::uint64_t bytes) {
  if (bytes >= kEarlyWriteOutBytes) file.StartWriteOut();
}

// The bytes a part holds before the record is written out with its validator: about what the
// record of a large list takes, so that writing it costs no more than the transfer.
constexpr std::uint64_t kSaveRecordAfter = 512 * 1024;

}  // namespace

// The updater's own folder as the decisions look at it: local names relative to the working
// directory, archives unpacked into the program's folder, and every file read with the current
// file's gauge following and the window answering.
class EntryEngine::ProgramFolder : public FolderView {
 public:
  explicit ProgramFolder(EntryEngine& engine) : engine_(engine) {}
  std::optional<std::filesystem::path> FileOf(const std::string& localName) const override {
    return os::PlatformPath(localName);
  }
  std::filesystem::path Destination() const override { return os::ExecutableFolder(); }
  std::optional<std::uint64_t> Read(const std::filesystem::path& path, os::Sha256Hasher& hasher,
                                    std::uint64_t from) override {
    EntryObserver& observer = engine_.observer_;
    observer.Stage(EntryStage::Checking);
    std::error_code ignored;
    observer.ReadBegins(std::filesystem::file_size(path, ignored));
    return os::HashFileInto(
        path, hasher,
        [&](std::uint64_t done, std::uint64_t) {
          observer.ReadProgress(done);
          observer.Answer();
          return !observer.Closed();
        },
        from);
  }
  // An archive of many entries costs a look at each: the window answers meanwhile, as while
  // the archive unpacks.
  void LookBegins() override { lastPump_ = engine_.clock_.Ticks(); }
  bool Answer() override {
    if (engine_.clock_.Ticks() - lastPump_ < kUnpackPaintPeriodMs) return true;
    engine_.observer_.Stage(EntryStage::Checking);
    engine_.observer_.Answer();
    lastPump_ = engine_.clock_.Ticks();
    return !engine_.observer_.Closed();
  }
  bool Closed() const override { return engine_.observer_.Closed(); }

 private:
  EntryEngine& engine_;
  std::uint32_t lastPump_ = 0;
};

bool EntryEngine::Run(const std::string& localName, const std::function<bool()>& fetch) {
  report_ = app::EntryReport{};
  waiting_ = false;
  report_.localName = localName;
  const auto start = clock_.Now();
  auto finish = [&](bool done) {
    report_.seconds = std::chrono::duration<double>(clock_.Now() - start).count();
    NoteEnd(report_, done);
  };
  try {
    const bool done = fetch();
    finish(done);
    return done;
  } catch (const std::exception& e) {
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());
    finish(false);
    throw;
  } catch (...) {
    finish(false);
    throw;
  }
}

bool EntryEngine::FetchEntry(const EntryLine& line, os::NameLookup local,
                             const LaterArchives& later, TUnRarArchive& extractor,
                             Placed whenPlaced) {
  placed_ = std::move(whenPlaced);
  const util::Cleanup forgotten = [this] { placed_ = nullptr; };
  const std::string& localName = local.path;
  // A file that waits in the batch is put in place before anything looks at what has its name.
  if (batch_ && !batch_->Empty()) {
    const std::filesystem::path target = local.taken && !local.link
                                             ? std::filesystem::path(local.native)
                                             : os::ReplacementTarget(os::PlatformPath(localName));
    if (batch_->Holds(target)) batch_->Finish();
  }
  const bool archive = list::IsArchiveName(localName);
  ProgramFolder folder(*this);
  const Way way = DecideBeforeFetch(line, folder, record_, later);
  report_.way = WayName(way);
  switch (way) {
    case Way::Current:
    case Way::Applied:
    case Way::LaterArchive:
      return true;
    case Way::ApplyAgain:
      return Unpack(localName, line.sha256, extractor);
    case Way::Closed:
      NoteClosed(report_, "the window was closed during the check");
      return false;
    case Way::Received:
    case Way::Resume:
    case Way::Fetch:
    case Way::Chunks:
      break;
  }
  // A file that was there may have been read for a while, the window answering meanwhile:
  // what has the name now is looked at again.
  if (line.sha256 && local.error == 0) local = os::LookUpName(localName);
  observer_.Stage(EntryStage::Downloading);
  const bool placed =
      line.sha256 ? FetchResuming(line, local) : FetchWhole(line.url, local, std::nullopt, {});
  return placed && (!archive || Unpack(localName, line.sha256, extractor));
}

template <class Replacement>
bool EntryEngine::PlaceReceived(const std::shared_ptr<Replacement>& replacement,
                                std::uint64_t bytes, bool batched,
                                const std::function<void()>& placed) {
  if (batched) {
    // The file's outcome comes with its batch's: it is this entry's no more.
    batch_->Add({&replacement->File(), bytes, replacement->Target(),
                 [replacement] { replacement->Place(); },
                 [this, replacement, placed, then = placed_](const std::string& failure) {
                   if (failure.empty()) {
                     if (placed) placed();
                   } else {
                     observer_.Hint(failure);
                   }
                   then(failure);
                 }});
    waiting_ = true;
    return true;
  }
  try {
    replacement->Commit();
  } catch (const os::FileError& e) {
    observer_.Hint(e.what());
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());
    return false;
  }
  if (placed) placed();
  return true;
}

bool EntryEngine::FetchResuming(const EntryLine& line, const os::NameLookup& local) {
  const std::string& localName = local.path;
  const util::Sha256Digest& sha256 = *line.sha256;
  app::VerifiedRecord& record = record_.Record();
  os::CheckCanReplace(local);
  const std::string tag = PartTag(sha256);
  const auto part = std::make_shared<os::KeptPartReplacement>(local, tag);
  std::string validator = record.PartValidator(localName, tag);
  ProgramFolder folder(*this);
  // The hashing of the part so far, kept beside it while it is received, so that an attempt
  // after a kill or a close reads back only what the state does not cover.
  os::PartHashState hashState(part->PartPath(), sha256);
  const bool batched = Batched(list::IsArchiveName(localName), nullptr);
  // What the record says once the part is the player's file, which may come with a batch.
  const auto placed = [this, localName, sha256] {
    app::VerifiedRecord& placedRecord = record_.Record();
    if (const auto stamp = os::StampOf(localName)) {
      placedRecord.Remember(localName, *stamp, sha256, /*placed=*/true);
    }
    placedRecord.ForgetPart(localName);
    record_.Changed();
  };
  // `bytes`: what the complete part holds.
  const auto finish = [&](bool ok, std::uint64_t bytes) {
    if (ok) {
      // As for a line without a digest: the checked part stays for the next start when it
      // cannot take the file's place.
      if (!PlaceReceived(part, bytes, batched, placed)) return false;
      // What a retry or a resume mended is no failure of the line.
      StartAfresh(report_);
      // Whole and checked: its hash state is of no more use, whatever its batch meets.
      hashState.Remove();
      return true;
    }
    record.Forget(localName);
    record.ForgetPart(localName);
    record_.Changed();
    hashState.Remove();
    return false;
  };
  bool fromZero = false;      // an attempt from the first byte was made
  bool resumedStall = false;  // a broken transfer of this run was continued once
  bool firstAttempt = true;
  bool chunksTried = !line.chunked;  // a content with a copy is tried the chunked way once
  while (true) {
    os::Sha256Hasher hasher;
    // At first what the part held when it was opened; after an attempt, what it holds now.
    std::uint64_t held = firstAttempt ? part->KeptSize() : part->File().Size();
    firstAttempt = false;
    if (held > 0) {
      switch (ExaminePart(folder, part->PartPath(), held, sha256, hasher)) {
        case PartState::Closed:
          NoteClosed(report_, "the window was closed during the check");
          return false;
        case PartState::Unreadable:
          part->StartOver();
          hasher = os::Sha256Hasher();
          held = 0;
          break;
        case PartState::Whole:
          // Received whole before (a run stopped before moving it in, or an archive whose
          // unpack was stopped): no request at all.
          report_.way = WayName(Way::Received);
          if (list::IsArchiveName(localName)) part->File().Close();
          return finish(true, held);
        case PartState::Empty:
        case PartState::Prefix:
          break;
      }
      observer_.Stage(EntryStage::Downloading);
    }
    if (!chunksTried) {
      chunksTried = true;
      switch (FetchByChunks(line, *part)) {
        case ChunksEnd::Assembled:
          // Written out already by the chunked way: nothing of it is left for a batch to write.
          return finish(true, 0);
        case ChunksEnd::Failed:
          part->Discard();
          return finish(false, 0);
        case ChunksEnd::Stopped:
          return false;
        case ChunksEnd::Unreached:
          // Kept for the next start, unless there is nothing to go on from.
          if (part->File().Size() == 0) part->Discard();
          return false;
        case ChunksEnd::Fallback:
          // The plain file, from what the part holds now.
          held = part->File().Size();
          hasher = os::Sha256Hasher();
          if (held > 0 &&
              ExaminePart(folder, part->PartPath(), held, sha256, hasher) != PartState::Prefix) {
            if (observer_.Closed()) {
              NoteClosed(report_, "the window was closed during the check");
              return false;
            }
            part->StartOver();
            hasher = os::Sha256Hasher();
            held = 0;
          }
          observer_.Stage(EntryStage::Downloading);
          break;
      }
    }
    // The validator goes into the record as soon as the part holds its first block, so that a
    // start after a close asks for the rest with If-Range; and the record is written out once
    // the part holds kSaveRecordAfter bytes, so that a start after a kill does too. Not before:
    // a list of many small files would write the whole record once per file.
    bool remembered = false;
    bool saved = false;
    const auto rememberValidator = [&](std::uint64_t kept) {
      if (transport_->Validator().empty()) return;
      if (!remembered) {
        remembered = true;
        validator = transport_->Validator();
        record.RememberPart(localName, tag, validator);
        record_.Changed();
      }
      if (!saved && kept >= kSaveRecordAfter) {
        saved = true;
        record_.Save();
      }
    };
    // The body is hashed beside its receiving, after what the part held.
    os::HashWorker worker(std::move(hasher), os::kHashWorkerBufferBytes);
    PartSink sink(*part, held, worker, hashState, rememberValidator);
    bool complete = false;
    observer_.TransferStarted();
    if (held > 0) {
      report_.resumed = true;
      report_.reused = held;
      report_.way = WayName(Way::Resume);
    } else {
      report_.way = WayName(Way::Fetch);
    }
    try {
      Request request;
      request.checked = true;
      request.rangeStart = held;
      request.ifRange = validator;
      transport_->Get(line.url, request, sink);
      complete = true;
    } catch (const net::HttpError& e) {
      NoteFailure(report_, ReasonOf(e.Kind()), e.what());
    } catch (const std::exception& e) {
      // A full disk, say; what the part holds is what arrived, a prefix of what the server sent.
      NoteFailure(report_,
                  sink.WriteFailed() ? app::FailureReason::LocalFile : app::FailureReason::Other,
                  e.what());
    } catch (...) {
      NoteFailure(report_, app::FailureReason::Other, "");
    }
    // A transfer that stopped leaves the hashing of what arrived beside the part.
    if (!complete && !sink.WriteFailed() && sink.Received() > 0) {
      try {
        sink.KeepHashing();
      } catch (const std::exception&) {
        // Only a cost: the next attempt reads the part back.
      }
    }
    report_.address = transport_->Address();
    report_.bytes += sink.Received();
    const int status = transport_->Status();
    report_.status = status;
    if (!transport_->Validator().empty() && (status == 200 || status == 206)) {
      validator = transport_->Validator();
      record.RememberPart(localName, tag, validator);
      record_.Changed();
    }
    if (observer_.Closed()) {
      NoteClosed(report_, "the window was closed during the transfer");
      return false;
    }
    if (complete) {
      // A file that stays is written out to the disk before it takes the old one's place; an
      // archive is not (see FetchWhole).
      if (list::IsArchiveName(localName)) {
        part->File().Close();
      } else if (batched) {
        StartWriteOut(part->File(), sink.Started() + sink.Received());
      } else {
        part->File().CloseDurably();
      }
      const util::Sha256Digest received = worker.Drained().Finish();
      if (received == sha256) return finish(true, sink.Started() + sink.Received());
      // The body arrived whole: what went wrong on the way is not why it failed.
      StartAfresh(report_);
      NoteFailure(report_, app::FailureReason::Digest, "");
      report_.expected = sha256;
      report_.received = received;
      // A continued part that does not make the content: once more from the first byte.
      fromZero = fromZero || held == 0 || sink.Started() == 0;
      if (!fromZero) {
        report_.rangeRefused = "the rest received does not make the content";
        fromZero = true;
        part->Reopen();
        part->StartOver();
        continue;
      }
      part->Discard();
      return finish(false, 0);
    }
    // A part longer than the content, or a server that no longer has it: from zero, once.
    if (status == kRangeNotSatisfiable && held > 0 && !fromZero) {
      fromZero = true;
      part->StartOver();
      continue;
    }
    // An answer to the request for the rest that is not the rest (a 206 of another range or
    // without a single Content-Range, an error or a redirect): the part may never be continued
    // there. It goes, and the file is asked for whole, once.
    const bool refused = report_.reason == app::FailureReason::Status ||
                         report_.reason == app::FailureReason::Redirect ||
                         report_.reason == app::FailureReason::Response;
    if (held > 0 && !fromZero && status != 0 && refused && sink.Received() == 0) {
      report_.rangeRefused =
          report_.detail.empty() ? "HTTP " + std::to_string(status) : report_.detail;
      StartAfresh(report_);
      fromZero = true;
      part->StartOver();
      record.ForgetPart(localName);
      validator.clear();
      continue;
    }
    // A part that could not take a block (a full disk) goes: kept, it would keep the disk full
    // for the version file, the log and every later start.
    if (sink.WriteFailed()) {
      part->Discard();
      return finish(false, 0);
    }
    // A transfer that broke after some bytes goes on once from where it stopped.
    if (sink.Received() > 0 && !resumedStall) {
      resumedStall = true;
      continue;
    }
    // Kept for the next attempt, unless there is nothing to go on from.
    if (part->File().Size() == 0) {
      part->Discard();
      hashState.Remove();
    }
    return false;
  }
}

bool EntryEngine::FetchWhole(const std::string& url, const os::NameLookup& local,
                             const std::optional<util::Sha256Digest>& sha256, Request request,
                             const KeptBody* kept) {
  const std::string& localName = local.path;
  // Raises before any request when the file could not be created at all; a file in use is
  // no reason to stop here.
  os::CheckCanReplace(local);
  // The body goes to a file of its own beside the old one, which it replaces only when
  // complete: a failed transfer leaves the earlier file as it was. Its making raises as well,
  // before any request, when the folder takes no new file.
  // A new list goes on with lines that may look at any file: every one waiting is put in place.
  if (kept && batch_) batch_->Finish();
  const auto replacement = std::make_shared<os::FileReplacement>(local);
  const bool batched = Batched(list::IsArchiveName(localName), kept);
  bool transferred = false;
  std::string body;
  if (report_.way.empty()) report_.way = WayName(Way::Fetch);
  observer_.TransferStarted();
  try {
    FileSink sink(replacement->File(), sha256.has_value(), kept ? &body : nullptr, report_.bytes);
    // The list line's body is checked too when the list must be signed, or has a digest.
    request.checked =
        app::MayUseMirrors(sha256.has_value(), kept != nullptr, app::BuiltInListKey().has_value());
    try {
      transport_->Get(url, request, sink);
    } catch (...) {
      report_.address = transport_->Address();
      throw;
    }
    report_.address = transport_->Address();
    // A file that stays is written out to the disk before it takes the old one's place. An
    // archive is not: it is read back at once, through the system's cache, and deleted after
    // its unpacking, and the files unpacked from it are what must last. Writing it out first
    // would hold up every unpack by the time the disk takes to store the whole archive.
    // A batch writes it out with others (durable_batch.h): here it is only set on its way.
    if (list::IsArchiveName(localName)) {
      replacement->File().Close();
    } else if (batched) {
      StartWriteOut(replacement->File(), report_.bytes);
    } else {
      replacement->File().CloseDurably();
    }
    // A body other than the one the list names fails like a broken transfer: the earlier
    // file stays, and nothing is unpacked.
    const std::optional<util::Sha256Digest> received = sink.Digest();
    transferred = !sha256 || received == *sha256;
    if (!transferred) {
      NoteFailure(report_, app::FailureReason::Digest, "");
      report_.expected = sha256;
      report_.received = received;
    }
  } catch (const net::HttpError& e) {
    NoteFailure(report_, ReasonOf(e.Kind()), e.what());
  } catch (const os::FileError& e) {
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());  // a full disk, say
  } catch (const std::exception& e) {
    NoteFailure(report_, app::FailureReason::Other, e.what());
  } catch (...) {
    // Any failure of the transfer, a close of the window included.
    NoteFailure(report_, app::FailureReason::Other, "");
  }
  report_.status = transport_->Status();
  // A close of the window during the transfer released the extractor: stop here whatever
  // the transfer did.
  if (observer_.Closed()) {
    NoteClosed(report_, "the window was closed during the transfer");
    return false;
  }
  if (!transferred) return false;
  if (kept && !kept->accept(body)) {
    NoteFailure(report_, app::FailureReason::List, "");
    return false;
  }
  if (kept && kept->placing) kept->placing(replacement->ReceivePath());
  // The received file is complete, checked and closed; only now does it take the old one's
  // place.
  if (PlaceReceived(replacement, report_.bytes, batched, nullptr)) return true;
  if (kept && kept->notPlaced) kept->notPlaced();
  return false;
}

bool EntryEngine::Unpack(const std::string& localName,
                         const std::optional<util::Sha256Digest>& sha256,
                         TUnRarArchive& extractor) {
  // The archive's entries may land where files of the batch go: those come first.
  if (batch_) batch_->Finish();
  observer_.Stage(EntryStage::Unpacking);
  extractor.DestinationFolder = os::ExtractFilePath(os::ExecutablePath());
  extractor.NativeDestinationFolder = os::ExecutableFolder();
  std::error_code ignored;
  extractor.OwnFiles = app::OwnFilesBelow(std::filesystem::current_path(ignored));
  extractor.ArchiveFile = localName;
  extractor.SetMode(0);
  // The record keeps what each entry placed, for the next start to read a file against.
  extractor.HashEntries = sha256.has_value();
  extractor.OnProcessData = [this](TUnRarArchive& sender) {
    if (clock_.Ticks() - lastPaint_ < kUnpackPaintPeriodMs) return;
    lastPaint_ = clock_.Ticks();
    if (observer_.UnpackAnswer()) sender.Stop();
  };
  // The library's first complaint is the one support needs.
  extractor.OnError = [this](TUnRarArchive&, const std::string& message, std::int32_t code) {
    if (report_.unrarCode) return;
    report_.unrarCode = code;
    report_.unrarMessage = message;
  };
  // The new status and the gauge's last value show before the library takes over.
  lastPaint_ = clock_.Ticks();
  observer_.UnpackBegins();
  bool unpacked = false;
  std::string failure;
  try {
    extractor.Extract();
    unpacked = extractor.Unpacked();
  } catch (const std::exception& e) {
    // Whatever the extractor raises, nothing of the archive was put in place.
    failure = e.what();
  } catch (...) {
    failure = "the extractor failed";
  }
  const bool closeWaiting = observer_.UnpackEnds();
  extractor.OnError = nullptr;
  if (closeWaiting) {
    // Stopped by a close: nothing of it was put in place. An archive checked against its
    // digest stays, so that the next start applies it without fetching it again.
    NoteClosed(report_, "the window was closed during the unpack");
    if (!sha256) os::DeleteFile(localName);
    observer_.CloseAfterUnpack();
    return false;
  }
  if (!unpacked) {
    NoteFailure(report_, app::FailureReason::Archive,
                failure.empty() ? "the archive was not unpacked whole" : failure);
  }
  // An archive checked against its digest stays until it is applied: whatever stopped it (a
  // full disk, an archive a stopped run left half in place), the next start tries it again
  // without fetching it. Any other goes: a damaged one would only fail again.
  app::VerifiedRecord& record = record_.Record();
  if (unpacked || !sha256) {
    os::DeleteFile(localName);
    if (record.Forget(localName)) record_.Changed();
  }
  if (unpacked && sha256) {
    // What it put in place, so that the next start finds the archive applied.
    // The stamps come from the moves themselves, which looked at each file as they left it.
    std::vector<app::VerifiedRecord::PlacedFile> placed;
    placed.reserve(extractor.PlacedFiles().size());
    for (const os::StagingFolder::PlacedFile& file : extractor.PlacedFiles()) {
      if (!file.stamp) continue;  // gone already: the next start applies the archive again
      placed.push_back(
          {os::PathToGenericUtf8(file.path), *file.stamp, extractor.PlacedDigest(file.path)});
    }
    if (placed.size() == extractor.PlacedFiles().size()) {
      record.RememberArchive(localName, *sha256, std::move(placed));
      record_.Changed();
    }
  }
  return unpacked;
}

}  // namespace update

// Fetching one entry of the list into its local file, and unpacking it when it is an archive.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/built_in_key.h"
#include "app/form1.h"
#include "app/mirrors.h"
#include "app/own_files.h"
#include "app/texts.h"
#include "app/transfer_speed.h"
#include "app/update_entry.h"
#include "list/list_read.h"
#include "list/update_list.h"
#include "os/file_digest.h"
#include "os/file_stamp.h"
#include "os/files.h"
#include "os/replacement.h"
#include "os/sha256.h"
#include "os/sibling_names.h"
#include "os/staging_folder.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"

namespace {

// Hands the body from the client's receive buffer straight to the file, and to the hasher when
// the list names the file's digest, so the file is checked without being read again.
// When asked, it keeps the body too, up to `kept`'s limit; a longer body fails the transfer.
class FileSink : public net::OutputStream {
 public:
  FileSink(os::OutputFile& file, bool hashed, std::string* kept, std::uint64_t& bytes)
      : file_(file), kept_(kept), bytes_(bytes) {
    if (hashed) hasher_.emplace();
  }
  void Write(const char* data, std::size_t size) override {
    if (kept_) {
      if (size > list::kMaxListBytes - kept_->size())
        throw std::length_error("the body is larger than the list reader takes");
      kept_->append(data, size);
    }
    file_.Write(data, size);
    bytes_ += size;
    if (hasher_) hasher_->Update(data, size);
  }
  // The digest of the body received, when it was hashed.
  std::optional<util::Sha256Digest> Digest() {
    if (!hasher_) return std::nullopt;
    return hasher_->Finish();
  }

 private:
  os::OutputFile& file_;
  std::string* kept_;
  std::uint64_t& bytes_;
  std::optional<os::Sha256Hasher> hasher_;
};

app::FailureReason ReasonOf(net::HttpFailure failure) {
  switch (failure) {
    case net::HttpFailure::Response:
      return app::FailureReason::Response;
    case net::HttpFailure::Connection:
      return app::FailureReason::Connection;
    case net::HttpFailure::Timeout:
      return app::FailureReason::Timeout;
    case net::HttpFailure::Tls:
      return app::FailureReason::Tls;
    case net::HttpFailure::Status:
      return app::FailureReason::Status;
    case net::HttpFailure::Redirect:
      return app::FailureReason::Redirect;
    case net::HttpFailure::Aborted:
      return app::FailureReason::Closed;
  }
  return app::FailureReason::Other;
}

void NoteFailure(app::EntryReport& report, app::FailureReason reason, const std::string& detail) {
  // The first failure is the cause; what follows from it says less.
  if (report.reason != app::FailureReason::None) return;
  report.reason = reason;
  report.detail = detail;
}

std::function<std::string(const std::string& url)> ServerOverride;

// Appends the body to a kept part, hashing it after what the part held; a body that starts
// the content over empties the part and the hash first.
class PartSink : public net::OutputStream {
 public:
  // `held`: the bytes the part holds now, before the response.
  // `kept` is called before each block after the first, with the bytes kept so far.
  PartSink(os::KeptPartReplacement& part, std::uint64_t held, os::Sha256Hasher& hasher,
           os::Sha256Hasher& fresh, std::function<void(std::uint64_t kept)> kept)
      : part_(part), held_(held), hasher_(hasher), fresh_(fresh), kept_(std::move(kept)) {}
  void Begin(std::uint64_t start) override {
    if (start == 0 && held_ > 0) {
      part_.StartOver();
      hasher_ = std::move(fresh_);
    }
    started_ = start;
  }
  void Write(const char* data, std::size_t size) override {
    if (received_ > 0 && kept_) kept_(received_);
    try {
      part_.File().Write(data, size);
    } catch (...) {
      writeFailed_ = true;
      throw;
    }
    hasher_.Update(data, size);
    received_ += size;
  }
  std::uint64_t Started() const { return started_; }
  // Whether the part could not take a block (a full disk): going on would only fail again.
  bool WriteFailed() const { return writeFailed_; }
  std::uint64_t Received() const { return received_; }

 private:
  os::KeptPartReplacement& part_;
  std::uint64_t held_;
  os::Sha256Hasher& hasher_;
  os::Sha256Hasher& fresh_;
  std::function<void(std::uint64_t)> kept_;
  std::uint64_t started_ = 0;
  std::uint64_t received_ = 0;
  bool writeFailed_ = false;
};

// Asks the client for the rest of a part while it lives.
class RangeRequest {
 public:
  RangeRequest(net::TIdHTTP& client, std::uint64_t start, const std::string& validator)
      : client_(client) {
    client_.Request.RangeStart = start;
    client_.Request.IfRange = start > 0 ? validator : std::string();
  }
  ~RangeRequest() {
    client_.Request.RangeStart = 0;
    client_.Request.IfRange.clear();
  }
  RangeRequest(const RangeRequest&) = delete;
  RangeRequest& operator=(const RangeRequest&) = delete;

 private:
  net::TIdHTTP& client_;
};

// Lets the client's requests keep their connection for the next one while it lives. Only the
// requests whose bodies are checked (against the line's digest, or the list's signature) do:
// a line without a digest keeps its request of old, on a connection of its own.
class KeptConnectionRequest {
 public:
  KeptConnectionRequest(net::TIdHTTP& client, bool keep) : client_(client) {
    client_.Request.KeepAlive = keep;
  }
  ~KeptConnectionRequest() { client_.Request.KeepAlive = false; }
  KeptConnectionRequest(const KeptConnectionRequest&) = delete;
  KeptConnectionRequest& operator=(const KeptConnectionRequest&) = delete;

 private:
  net::TIdHTTP& client_;
};

constexpr int kRangeNotSatisfiable = 416;

// The bytes a part holds before the record is written out with its validator: about what the
// record of a large list takes, so that writing it costs no more than the transfer.
constexpr std::uint64_t kSaveRecordAfter = 512 * 1024;

}  // namespace

void SetServerForTesting(std::function<std::string(const std::string& url)> answer) {
  ServerOverride = std::move(answer);
}

bool TForm1::ReportedFetch(const std::string& localName, const std::function<bool()>& fetch) {
  report_ = app::EntryReport{};
  report_.localName = localName;
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&](bool done) {
    report_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_.result = done ? app::EntryReport::Outcome::Done
                     : report_.reason == app::FailureReason::Closed
                         ? app::EntryReport::Outcome::Stopped
                         : app::EntryReport::Outcome::Failed;
    if (!done && report_.reason == app::FailureReason::None)
      NoteFailure(report_, app::FailureReason::Other, "");
  };
  try {
    const bool done = fetch();
    finish(done);
    return done;
  } catch (const std::exception& e) {
    // What raises is the local file: it could not be created or replaced.
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());
    finish(false);
    throw;
  } catch (...) {
    finish(false);
    throw;
  }
}

bool TForm1::DownloadAndUnpack(const std::string& Url, const std::string& LocalName,
                               const std::optional<util::Sha256Digest>& Sha256) {
  return DownloadAndUnpack(Url, os::LookUpName(LocalName), Sha256);
}

bool TForm1::DownloadAndUnpack(const std::string& url, os::NameLookup local,
                               const std::optional<util::Sha256Digest>& sha256) {
  const std::string& localName = local.path;
  return ReportedFetch(localName, [&] {
    // A plain file that already has the listed digest costs no request; so does an archive that
    // a stopped run received but did not apply (an archive goes once applied).
    const bool archive = list::IsArchiveName(localName);
    if (sha256) {
      // An archive is applied once: while every file it put in place is unchanged, its line is
      // done.
      if (archive && ArchiveStillInPlace(localName, *sha256)) return true;
      // Nothing has the name (the look-up says so): there is nothing to read.
      const bool missing = local.taken && local.followedError != 0;
      const bool current = !missing && AlreadyCurrent(localName, *sha256);
      if (released_) {
        NoteFailure(report_, app::FailureReason::Closed, "the window was closed during the check");
        return false;
      }
      if (current) return archive ? UnpackAndDelete(localName, sha256) : true;
      // Two lines that write one file: the later one's content stands, at no cost.
      if (!archive && !missing && !released_ && PlacedByALaterArchive(localName)) return true;
      // A file that was there may have been read for a while, the window answering meanwhile:
      // what has the name now is looked at again.
      if (local.error == 0) local = os::LookUpName(localName);
    }
    Label1->SetCaption(texts::kDownloading);
    return FetchIntoPlace(url, local, sha256) && (!archive || UnpackAndDelete(localName, sha256));
  });
}

bool TForm1::ArchiveStillInPlace(const std::string& localName, const util::Sha256Digest& sha256) {
  const auto* files = record_.AppliedArchive(localName, sha256);
  if (!files) return false;
  // An archive of many entries costs a look at each: the window answers meanwhile, as while the
  // archive unpacks, and a close ends the check (the close work may change the record: nothing
  // of it is looked at again).
  std::uint32_t lastPump = SpeedSampleTick();
  const auto answer = [&] {
    if (SpeedSampleTick() - lastPump < kUnpackPaintPeriodMs) return true;
    Label1->SetCaption(texts::kChecking);
    try {
      ui::Application->ProcessMessages();
    } catch (...) {
      // As in a work event: a failing handler never stops the work.
    }
    lastPump = SpeedSampleTick();
    return !released_;
  };
  return record_.StillInPlace(
      os::ExecutableFolder(), *files,
      [this](const std::filesystem::path& path, const os::FileStamp& stamp,
             const util::Sha256Digest& digest) { return HoldsDigest(path, stamp, digest); },
      answer);
}

bool TForm1::PlacedByALaterArchive(const std::string& localName) {
  if (runningEntry_ < 0) return false;
  const std::optional<os::FileStamp> stamp = os::StampOf(localName);
  if (!stamp) return false;
  for (int i = runningEntry_ + 1; i < ListBox_ServerList->Count(); ++i) {
    const auto* entry = static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(i));
    if (!entry->Sha256 || !list::IsArchiveName(entry->LocalName.view())) continue;
    const auto* files = record_.AppliedArchive(entry->LocalName.str(), *entry->Sha256);
    if (!files) continue;
    for (const app::VerifiedRecord::PlacedFile& file : *files) {
      // The same file as the archive left it: its number on its volume may have gone to
      // another file since, its whole stamp not. Whether the stamp can be trusted, the
      // record's rule.
      if (file.stamp != *stamp) continue;
      return record_.StillInPlace(
          os::ExecutableFolder(), {file},
          [this](const std::filesystem::path& path, const os::FileStamp& placed,
                 const util::Sha256Digest& digest) { return HoldsDigest(path, placed, digest); });
    }
  }
  return false;
}

bool TForm1::HoldsDigest(const std::filesystem::path& path, const os::FileStamp& stamp,
                         const util::Sha256Digest& sha256) {
  Label1->SetCaption(texts::kChecking);
  os::Sha256Hasher hasher;
  const std::optional<std::uint64_t> read = HashShowingProgress(path, hasher);
  // A file that changed while it was read proves nothing.
  return read && *read == stamp.size && os::StampOf(path) == stamp && hasher.Finish() == sha256;
}

bool TForm1::AlreadyCurrent(const std::string& localName, const util::Sha256Digest& sha256) {
  const std::optional<os::FileStamp> stamp = os::StampOf(localName);
  if (!stamp) return false;
  if (const auto known = record_.Known(localName, *stamp)) return *known == sha256;
  Label1->SetCaption(texts::kChecking);
  os::Sha256Hasher hasher;
  const std::optional<std::uint64_t> read =
      HashShowingProgress(os::PlatformPath(localName), hasher);
  // A file that changed while it was read proves nothing.
  if (!read || *read != stamp->size || os::StampOf(localName) != stamp) return false;
  const util::Sha256Digest digest = hasher.Finish();
  record_.Remember(localName, *stamp, digest);
  recordChanged_ = true;
  return digest == sha256;
}

std::optional<std::uint64_t> TForm1::HashShowingProgress(const std::filesystem::path& path,
                                                         os::Sha256Hasher& hasher) {
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  // The gauge counts in 32 bits: a larger file is shown in larger steps.
  int shift = 0;
  while ((static_cast<std::uint64_t>(size) >> shift) > 0x7FFFFFFFu) ++shift;
  Gauge2->SetMaxValue(static_cast<int>(static_cast<std::uint64_t>(size) >> shift));
  Gauge2->SetProgress(0);
  return os::HashFileInto(path, hasher, [&](std::uint64_t done, std::uint64_t) {
    Gauge2->SetProgress(static_cast<int>(done >> shift));
    try {
      ui::Application->ProcessMessages();
    } catch (...) {
      // As in a work event: a failing handler never stops the work.
    }
    return !released_;
  });
}

void TForm1::GetFromServers(const std::string& url, net::OutputStream& sink, bool checked) {
  const KeptConnectionRequest kept(*IdHTTP1, checked);
  const app::UpdateAddresses built = app::BuiltInAddresses();
  const std::vector<std::string> urls =
      checked ? app::AddressesOf(url, built.base, built.mirrors) : std::vector<std::string>{url};
  if (urls.size() == 1) {
    IdHTTP1->Get(url, sink);
    return;
  }
  std::vector<std::string> bases{built.base};
  bases.insert(bases.end(), built.mirrors.begin(), built.mirrors.end());
  const auto unreachable = [&](std::size_t i) {
    return std::find(unreachable_.begin(), unreachable_.end(), bases[i]) != unreachable_.end();
  };
  // In order, but an address this run could not reach after the others: a server that drops
  // every packet costs the connect wait once, not once for every line.
  std::vector<std::size_t> order;
  for (const bool late : {false, true}) {
    for (std::size_t i = 0; i < urls.size(); ++i) {
      if (unreachable(i) == late) order.push_back(i);
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    report_.address = i == 0 ? std::string() : bases[i];
    try {
      IdHTTP1->Get(urls[i], sink);
      std::erase(unreachable_, bases[i]);
      return;
    } catch (const net::HttpError& e) {
      // Nothing of the body has reached the sink: no answer came, or a 5xx, which is refused
      // before its body.
      const int status = IdHTTP1->ResponseCode;
      const bool notReached = status == 0 && (e.Kind() == net::HttpFailure::Connection ||
                                              e.Kind() == net::HttpFailure::Timeout ||
                                              e.Kind() == net::HttpFailure::Tls);
      const bool serverError =
          e.Kind() == net::HttpFailure::Status && status >= 500 && status <= 599;
      if (!notReached) {
        std::erase(unreachable_, bases[i]);
      } else if (!unreachable(i)) {
        unreachable_.push_back(bases[i]);
      }
      if (k + 1 == order.size() || !(notReached || serverError) || released_) throw;
    }
  }
}

bool TForm1::FetchResuming(const std::string& url, const os::NameLookup& local,
                           const util::Sha256Digest& sha256) {
  const std::string& localName = local.path;
  os::CheckCanReplace(local);
  const std::string tag = PartTag(sha256);
  os::KeptPartReplacement part(local, tag);
  std::string validator = record_.PartValidator(localName, tag);
  const auto finish = [&](bool ok) {
    if (ok) {
      // As for a line without a digest: a file that can be neither replaced nor set aside fails
      // this line only, with the reason; the checked part stays for the next start.
      try {
        part.Commit();
      } catch (const os::FileError& e) {
        Label1->SetHint(e.what());
        NoteFailure(report_, app::FailureReason::LocalFile, e.what());
        return false;
      }
      // What a retry or a resume mended is no failure of the line.
      report_.reason = app::FailureReason::None;
      report_.detail.clear();
      if (const auto stamp = os::StampOf(localName)) {
        record_.Remember(localName, *stamp, sha256, /*placed=*/true);
      }
    } else {
      record_.Forget(localName);
    }
    record_.ForgetPart(localName);
    recordChanged_ = true;
    return ok;
  };
  bool fromZero = false;      // an attempt from the first byte was made
  bool resumedStall = false;  // a broken transfer of this run was continued once
  bool firstAttempt = true;
  while (true) {
    os::Sha256Hasher hasher;
    os::Sha256Hasher fresh;
    // At first what the part held when it was opened; after an attempt, what it holds now.
    std::uint64_t held = firstAttempt ? part.KeptSize() : part.File().Size();
    firstAttempt = false;
    if (held > 0) {
      // The digest covers the whole file: what the part holds is read back first.
      Label1->SetCaption(texts::kChecking);
      const std::optional<std::uint64_t> read = HashShowingProgress(part.PartPath(), hasher);
      if (released_) return false;
      if (!read || *read != held) {
        part.StartOver();
        hasher = std::move(fresh);
        fresh = os::Sha256Hasher();
        held = 0;
      } else if (hasher.Peek() == sha256) {
        // Received whole before (a run stopped before moving it in, or an archive whose
        // unpack was stopped): no request at all.
        if (list::IsArchiveName(localName)) part.File().Close();
        return finish(true);
      }
      Label1->SetCaption(texts::kDownloading);
    }
    // The validator goes into the record as soon as the part holds its first block, so that a
    // start after a close asks for the rest with If-Range; and the record is written out once
    // the part holds kSaveRecordAfter bytes, so that a start after a kill does too. Not before:
    // a list of many small files would write the whole record once per file.
    bool remembered = false;
    bool saved = false;
    const auto rememberValidator = [&](std::uint64_t kept) {
      if (IdHTTP1->ResponseValidator.empty()) return;
      if (!remembered) {
        remembered = true;
        validator = IdHTTP1->ResponseValidator;
        record_.RememberPart(localName, tag, validator);
        recordChanged_ = true;
      }
      if (!saved && kept >= kSaveRecordAfter) {
        saved = true;
        SaveRecordOfEntries();
      }
    };
    PartSink sink(part, held, hasher, fresh, rememberValidator);
    bool complete = false;
    int status = 0;
    TransferStarted();
    if (held > 0) report_.resumed = true;
    try {
      RangeRequest range(*IdHTTP1, held, validator);
      GetFromServers(url, sink, true);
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
    report_.bytes += sink.Received();
    status = IdHTTP1->ResponseCode;
    report_.status = status;
    if (!IdHTTP1->ResponseValidator.empty() && (status == 200 || status == 206)) {
      validator = IdHTTP1->ResponseValidator;
      record_.RememberPart(localName, tag, validator);
      recordChanged_ = true;
    }
    if (released_) {
      report_.reason = app::FailureReason::None;
      NoteFailure(report_, app::FailureReason::Closed, "the window was closed during the transfer");
      return false;
    }
    if (complete) {
      if (list::IsArchiveName(localName)) {
        part.File().Close();
      } else {
        part.File().CloseDurably();
      }
      const util::Sha256Digest received = hasher.Finish();
      if (received == sha256) return finish(true);
      report_.reason = app::FailureReason::None;
      NoteFailure(report_, app::FailureReason::Digest, "");
      report_.expected = sha256;
      report_.received = received;
      // A continued part that does not make the content: once more from the first byte.
      fromZero = fromZero || held == 0 || sink.Started() == 0;
      if (!fromZero) {
        report_.rangeRefused = "the rest received does not make the content";
        fromZero = true;
        part.Reopen();
        part.StartOver();
        continue;
      }
      part.Discard();
      return finish(false);
    }
    // A part longer than the content, or a server that no longer has it: from zero, once.
    if (status == kRangeNotSatisfiable && held > 0 && !fromZero) {
      fromZero = true;
      part.StartOver();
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
      report_.reason = app::FailureReason::None;
      report_.detail.clear();
      fromZero = true;
      part.StartOver();
      record_.ForgetPart(localName);
      validator.clear();
      continue;
    }
    // A part that could not take a block (a full disk) goes: kept, it would keep the disk full
    // for the version file, the log and every later start.
    if (sink.WriteFailed()) {
      part.Discard();
      return finish(false);
    }
    // A transfer that broke after some bytes goes on once from where it stopped.
    if (sink.Received() > 0 && !sink.WriteFailed() && !resumedStall) {
      resumedStall = true;
      continue;
    }
    // Kept for the next attempt, unless there is nothing to go on from.
    if (part.File().Size() == 0) part.Discard();
    return false;
  }
}

bool TForm1::FetchIntoPlace(const std::string& url, const os::NameLookup& local,
                            const std::optional<util::Sha256Digest>& sha256,
                            const std::function<bool(std::string_view body)>& acceptBody) {
  const std::string& localName = local.path;
  // A line with a digest resumes; the list line, whose body is also read, is fetched whole.
  if (sha256 && !acceptBody && !ServerOverride) return FetchResuming(url, local, *sha256);
  // Raises before any request when the file could not be created at all; a file in use is
  // no reason to stop here.
  os::CheckCanReplace(local);
  // The body goes to a file of its own beside the old one, which it replaces only when
  // complete: a failed transfer leaves the earlier file as it was. Its making raises as well,
  // before any request, when the folder takes no new file.
  os::FileReplacement replacement(local);
  bool transferred = false;
  std::string body;
  {
    TransferStarted();
    try {
      FileSink sink(replacement.File(), sha256.has_value(), acceptBody ? &body : nullptr,
                    report_.bytes);
      if (ServerOverride) {
        const std::string answer = ServerOverride(url);
        sink.Write(answer.data(), answer.size());
      } else {
        // The list line's body is checked too when the list must be signed, or has a digest.
        GetFromServers(url, sink,
                       app::MayUseMirrors(sha256.has_value(), acceptBody != nullptr,
                                          app::BuiltInListKey().has_value()));
      }
      // A file that stays is written out to the disk before it takes the old one's place. An
      // archive is not: it is read back at once, through the system's cache, and deleted after
      // its unpacking, and the files unpacked from it are what must last. Writing it out first
      // would hold up every unpack by the time the disk takes to store the whole archive.
      if (list::IsArchiveName(localName)) {
        replacement.File().Close();
      } else {
        replacement.File().CloseDurably();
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
    report_.status = IdHTTP1->ResponseCode;
  }
  // A close of the window during the transfer released the extractor: stop here whatever
  // the transfer did.
  if (released_) {
    report_.reason = app::FailureReason::None;
    NoteFailure(report_, app::FailureReason::Closed, "the window was closed during the transfer");
    return false;
  }
  if (!transferred) return false;
  if (acceptBody && !acceptBody(body)) {
    NoteFailure(report_, app::FailureReason::List, "");
    return false;
  }
  // A second updater started from now on finds the new list locked too.
  if (acceptBody) renewedListLock_ = os::FileLock::TryTakeNative(replacement.ReceivePath());
  // The received file is complete, checked and closed; only now does it take the old one's
  // place. A file in use is set aside for the new one; one that can be neither replaced nor set
  // aside fails this line only, with the reason (and, where the system says, who holds it).
  try {
    replacement.Commit();
  } catch (const os::FileError& e) {
    Label1->SetHint(e.what());
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());
    if (acceptBody) renewedListLock_ = os::FileLock();  // the receive file goes, unheld
    return false;
  }
  return true;
}

bool TForm1::UnpackAndDelete(const std::string& localName,
                             const std::optional<util::Sha256Digest>& sha256) {
  Label1->SetCaption(texts::kUnpacking);
  Extractor->DestinationFolder = os::ExtractFilePath(ui::Application->ExeName());
  Extractor->NativeDestinationFolder = os::ExecutableFolder();
  std::error_code ignored;
  Extractor->OwnFiles = app::OwnFilesBelow(std::filesystem::current_path(ignored));
  Extractor->ArchiveFile = localName;
  Extractor->SetMode(0);
  // The record keeps what each entry placed, for the next start to read a file against.
  Extractor->HashEntries = sha256.has_value();
  Extractor->OnProcessData = [this](TUnRarArchive& sender) { ExtractorProcessData(sender); };
  // The library's first complaint is the one support needs.
  Extractor->OnError = [this](TUnRarArchive&, const std::string& message, std::int32_t code) {
    if (report_.unrarCode) return;
    report_.unrarCode = code;
    report_.unrarMessage = message;
  };
  // The new status and the gauge's last value show before the library takes over.
  PaintDuringUnpack();
  bool unpacked = false;
  std::string failure;
  unpacking_ = true;
  try {
    Extractor->Extract();
    unpacked = Extractor->Unpacked();
  } catch (const std::exception& e) {
    // Whatever the extractor raises, nothing of the archive was put in place.
    failure = e.what();
  } catch (...) {
    failure = "the extractor failed";
  }
  unpacking_ = false;
  Extractor->OnError = nullptr;
  if (closeWaiting_) {
    // Stopped by a close: nothing of it was put in place. An archive checked against its
    // digest stays, so that the next start applies it without fetching it again.
    report_.reason = app::FailureReason::None;
    NoteFailure(report_, app::FailureReason::Closed, "the window was closed during the unpack");
    if (!sha256) os::DeleteFile(localName);
    Close();
    return false;
  }
  if (!unpacked) {
    NoteFailure(report_, app::FailureReason::Archive,
                failure.empty() ? "the archive was not unpacked whole" : failure);
  }
  // An archive checked against its digest stays until it is applied: whatever stopped it (a
  // full disk, an archive a stopped run left half in place), the next start tries it again
  // without fetching it. Any other goes: a damaged one would only fail again.
  if (unpacked || !sha256) {
    os::DeleteFile(localName);
    if (record_.Forget(localName)) recordChanged_ = true;
  }
  if (unpacked && sha256) {
    // What it put in place, so that the next start finds the archive applied.
    // The stamps come from the moves themselves, which looked at each file as they left it.
    std::vector<app::VerifiedRecord::PlacedFile> placed;
    placed.reserve(Extractor->PlacedFiles().size());
    for (const os::StagingFolder::PlacedFile& file : Extractor->PlacedFiles()) {
      if (!file.stamp) continue;  // gone already: the next start applies the archive again
      const std::u8string path = file.path.generic_u8string();
      placed.push_back(
          {std::string(path.begin(), path.end()), *file.stamp, Extractor->PlacedDigest(file.path)});
    }
    if (placed.size() == Extractor->PlacedFiles().size()) {
      record_.RememberArchive(localName, *sha256, std::move(placed));
      recordChanged_ = true;
    }
  }
  return unpacked;
}

// Timed on the clock of the speed samples, which tests can replace.
void TForm1::ExtractorProcessData(TUnRarArchive& sender) {
  if (SpeedSampleTick() - lastUnpackPaint_ < kUnpackPaintPeriodMs) return;
  lastUnpackPaint_ = SpeedSampleTick();
  try {
    ui::Application->ProcessMessages();
  } catch (...) {
    // A failing handler never stops the unpack.
  }
  if (closeWaiting_) sender.Stop();
}

void TForm1::PaintDuringUnpack() {
  lastUnpackPaint_ = SpeedSampleTick();
  try {
    ui::Application->PaintPending();
  } catch (...) {
    // A failed paint never stops the unpack.
  }
}

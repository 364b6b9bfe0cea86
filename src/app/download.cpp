// Fetching one entry of the list into its local file, and unpacking it when it is an archive.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/form1.h"
#include "app/list_renewal.h"
#include "app/texts.h"
#include "app/transfer_speed.h"
#include "app/update_list.h"
#include "os/files.h"
#include "os/replacement.h"
#include "os/sha256.h"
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
      if (size > app::kMaxListBytes - kept_->size())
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
  if (report.Reason != app::FailureReason::None) return;
  report.Reason = reason;
  report.Detail = detail;
}

std::function<std::string(const std::string& url)> ServerOverride;

}  // namespace

void SetServerForTesting(std::function<std::string(const std::string& url)> answer) {
  ServerOverride = std::move(answer);
}

bool TForm1::ReportedFetch(const std::string& localName, const std::function<bool()>& fetch) {
  report_ = app::EntryReport{};
  report_.LocalName = localName;
  const auto start = std::chrono::steady_clock::now();
  auto finish = [&](bool done) {
    report_.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_.Result = done ? app::EntryReport::Outcome::Done
                     : report_.Reason == app::FailureReason::Closed
                         ? app::EntryReport::Outcome::Stopped
                         : app::EntryReport::Outcome::Failed;
    if (!done && report_.Reason == app::FailureReason::None)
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
  return ReportedFetch(LocalName, [&] {
    Label1->SetCaption(texts::kDownloading);
    return FetchIntoPlace(Url, LocalName, Sha256) &&
           (!app::IsArchiveName(LocalName) || UnpackAndDelete(LocalName));
  });
}

bool TForm1::FetchIntoPlace(const std::string& url, const std::string& localName,
                            const std::optional<util::Sha256Digest>& sha256,
                            const std::function<bool(std::string_view body)>& acceptBody) {
  // Raises before any request when the file could not be created at all; a file in use is
  // no reason to stop here.
  os::CheckCanReplace(localName);
  // The body goes to a file of its own beside the old one, which it replaces only when
  // complete: a failed transfer leaves the earlier file as it was.
  os::FileReplacement replacement(localName);
  bool transferred = false;
  std::string body;
  {
    TransferStarted();
    try {
      FileSink sink(replacement.File(), sha256.has_value(), acceptBody ? &body : nullptr,
                    report_.Bytes);
      if (ServerOverride) {
        const std::string answer = ServerOverride(url);
        sink.Write(answer.data(), answer.size());
      } else {
        IdHTTP1->Get(url, sink);
      }
      // A file that stays is written out to the disk before it takes the old one's place. An
      // archive is not: it is read back at once, through the system's cache, and deleted after
      // its unpacking, and the files unpacked from it are what must last. Writing it out first
      // would hold up every unpack by the time the disk takes to store the whole archive.
      if (app::IsArchiveName(localName)) {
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
        report_.Expected = sha256;
        report_.Received = received;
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
    report_.Status = IdHTTP1->ResponseCode;
  }
  // A close of the window during the transfer released the extractor: stop here whatever
  // the transfer did.
  if (released_) {
    report_.Reason = app::FailureReason::None;
    NoteFailure(report_, app::FailureReason::Closed, "the window was closed during the transfer");
    return false;
  }
  if (!transferred) return false;
  if (acceptBody && !acceptBody(body)) {
    NoteFailure(report_, app::FailureReason::List, "");
    return false;
  }
  // The received file is complete, checked and closed; only now does it take the old one's
  // place. A file in use is set aside for the new one; one that can be neither replaced nor set
  // aside fails this line only, with the reason (and, where the system says, who holds it).
  try {
    replacement.Commit();
  } catch (const os::FileError& e) {
    Label1->SetHint(e.what());
    NoteFailure(report_, app::FailureReason::LocalFile, e.what());
    return false;
  }
  return true;
}

bool TForm1::UnpackAndDelete(const std::string& localName) {
  Label1->SetCaption(texts::kUnpacking);
  Extractor->DestinationFolder = os::ExtractFilePath(ui::Application->ExeName());
  Extractor->NativeDestinationFolder = os::ExecutableFolder();
  Extractor->ArchiveFile = localName;
  Extractor->SetMode(0);
  Extractor->OnProcessData = [this](TUnRarArchive& sender) { ExtractorProcessData(sender); };
  // The library's first complaint is the one support needs.
  Extractor->OnError = [this](TUnRarArchive&, const std::string& message, std::int32_t code) {
    if (report_.UnrarCode) return;
    report_.UnrarCode = code;
    report_.UnrarMessage = message;
  };
  // The new status and the gauge's last value show before the library takes over.
  PaintDuringUnpack();
  bool unpacked = false;
  std::string failure;
  try {
    Extractor->Extract();
    unpacked = Extractor->Unpacked();
  } catch (const std::exception& e) {
    // Whatever the extractor raises, nothing of the archive was put in place.
    failure = e.what();
  } catch (...) {
    failure = "the extractor failed";
  }
  Extractor->OnError = nullptr;
  if (!unpacked) {
    NoteFailure(report_, app::FailureReason::Archive,
                failure.empty() ? "the archive was not unpacked whole" : failure);
  }
  // The archive goes either way: a damaged one would only fail again.
  os::DeleteFile(localName);
  return unpacked;
}

// Timed on the clock of the speed samples, which tests can replace.
void TForm1::ExtractorProcessData(TUnRarArchive&) {
  if (SpeedSampleTick() - lastUnpackPaint_ >= kUnpackPaintPeriodMs) PaintDuringUnpack();
}

void TForm1::PaintDuringUnpack() {
  lastUnpackPaint_ = SpeedSampleTick();
  try {
    ui::Application->PaintPending();
  } catch (...) {
    // A failed paint never stops the unpack.
  }
}

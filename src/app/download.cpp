// Fetching one entry of the list into its local file, and unpacking it when it is an archive.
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
  FileSink(os::OutputFile& file, bool hashed, std::string* kept) : file_(file), kept_(kept) {
    if (hashed) hasher_.emplace();
  }
  void Write(const char* data, std::size_t size) override {
    if (kept_) {
      if (size > app::kMaxListBytes - kept_->size())
        throw std::length_error("the body is larger than the list reader takes");
      kept_->append(data, size);
    }
    file_.Write(data, size);
    if (hasher_) hasher_->Update(data, size);
  }
  // Whether the body received is the one `expected` names; true when nothing was expected.
  bool Matches(const std::optional<util::Sha256Digest>& expected) {
    return !expected || (hasher_ && hasher_->Finish() == *expected);
  }

 private:
  os::OutputFile& file_;
  std::string* kept_;
  std::optional<os::Sha256Hasher> hasher_;
};

std::function<std::string(const std::string& url)> ServerOverride;

}  // namespace

void SetServerForTesting(std::function<std::string(const std::string& url)> answer) {
  ServerOverride = std::move(answer);
}

bool TForm1::DownloadAndUnpack(const std::string& Url, const std::string& LocalName,
                               const std::optional<util::Sha256Digest>& Sha256) {
  Label1->SetCaption(texts::kDownloading);
  if (!FetchIntoPlace(Url, LocalName, Sha256)) return false;
  if (!app::IsArchiveName(LocalName)) return true;
  return UnpackAndDelete(LocalName);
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
      FileSink sink(replacement.File(), sha256.has_value(), acceptBody ? &body : nullptr);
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
      transferred = sink.Matches(sha256);
    } catch (...) {
      // Any failure of the transfer, a full disk or a close of the window included.
    }
  }
  // A close of the window during the transfer released the extractor: stop here whatever
  // the transfer did.
  if (!transferred || released_) return false;
  if (acceptBody && !acceptBody(body)) return false;
  // The received file is complete, checked and closed; only now does it take the old one's
  // place. A file in use is set aside for the new one; one that can be neither replaced nor set
  // aside fails this line only, with the reason (and, where the system says, who holds it).
  try {
    replacement.Commit();
  } catch (const os::FileError& e) {
    Label1->SetHint(e.what());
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
  // The new status and the gauge's last value show before the library takes over.
  PaintDuringUnpack();
  bool unpacked = false;
  try {
    Extractor->Extract();
    unpacked = Extractor->Unpacked();
  } catch (...) {
    // Whatever the extractor raises, nothing of the archive was put in place.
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

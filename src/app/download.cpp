// Fetching one entry of the list into its local file, and unpacking it when it is an archive.
#include <optional>
#include <string>

#include "app/form1.h"
#include "app/texts.h"
#include "app/transfer_speed.h"
#include "os/files.h"
#include "os/sha256.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"

namespace {

// Hands the body from the client's receive buffer straight to the file, and to the hasher when
// the list names the file's digest, so the file is checked without being read again.
class FileSink : public net::OutputStream {
 public:
  FileSink(os::OutputFile& file, bool hashed) : file_(file) {
    if (hashed) hasher_.emplace();
  }
  void Write(const char* data, std::size_t size) override {
    file_.Write(data, size);
    if (hasher_) hasher_->Update(data, size);
  }
  // Whether the body received is the one `expected` names; true when nothing was expected.
  bool Matches(const std::optional<util::Sha256Digest>& expected) {
    return !expected || (hasher_ && hasher_->Finish() == *expected);
  }

 private:
  os::OutputFile& file_;
  std::optional<os::Sha256Hasher> hasher_;
};

// The body is received beside the target and moved over it only when complete, so a failed
// transfer leaves an earlier file of that name as it was.
std::string PartialName(const std::string& localName) { return localName + ".part"; }

bool IsArchiveName(const std::string& name) {
  const std::size_t n = name.size() < 3 ? name.size() : 3;
  return name.compare(name.size() - n, n, "rar") == 0;
}

}  // namespace

bool TForm1::DownloadAndUnpack(const std::string& Url, const std::string& LocalName,
                               const std::optional<util::Sha256Digest>& Sha256) {
  Label1->SetCaption(texts::kDownloading);
  // Raises before any request when the file, or the one it is received in, could not be
  // created or replaced.
  os::CheckCanReplace(LocalName);
  const std::string partial = PartialName(LocalName);
  os::CheckCanReplace(partial);

  bool transferred = false;
  {
    os::OutputFile file(partial);
    LastTick = SpeedSampleTick();
    try {
      FileSink sink(file, Sha256.has_value());
      IdHTTP1->Get(Url, sink);
      file.Close();
      // A body other than the one the list names fails like a broken transfer: the earlier
      // file stays, and nothing is unpacked.
      transferred = sink.Matches(Sha256);
    } catch (...) {
      // Any failure of the transfer, a close of the window during it included.
    }
  }
  // A close of the window during the transfer released the extractor: stop here whatever
  // the transfer did.
  if (!transferred || released_) {
    os::DeleteFile(partial);
    return false;
  }
  try {
    os::ReplaceFile(partial, LocalName);
  } catch (...) {
    os::DeleteFile(partial);
    throw;
  }

  if (!IsArchiveName(LocalName)) return true;
  Label1->SetCaption(texts::kUnpacking);
  Extractor->DestinationFolder = os::ExtractFilePath(ui::Application->ExeName());
  Extractor->ArchiveFile = LocalName;
  Extractor->SetMode(0);
  try {
    Extractor->Extract();
  } catch (...) {
    // Whatever the extractor raises, the archive goes and the transfer still counts.
  }
  os::DeleteFile(LocalName);
  return true;
}

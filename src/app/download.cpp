// Fetching one entry of the list into its local file, and unpacking it when it is an archive.
#include <string>

#include "app/form1.h"
#include "app/texts.h"
#include "app/transfer_speed.h"
#include "os/files.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"

namespace {

// Hands the body from the client's receive buffer straight to the file.
class FileSink : public net::OutputStream {
 public:
  explicit FileSink(os::OutputFile& file) : file_(file) {}
  void Write(const char* data, std::size_t size) override { file_.Write(data, size); }

 private:
  os::OutputFile& file_;
};

// The body is received beside the target and moved over it only when complete, so a failed
// transfer leaves an earlier file of that name as it was.
std::string PartialName(const std::string& localName) { return localName + ".part"; }

bool IsArchiveName(const std::string& name) {
  const std::size_t n = name.size() < 3 ? name.size() : 3;
  return name.compare(name.size() - n, n, "rar") == 0;
}

}  // namespace

bool TForm1::DownloadAndUnpack(const std::string& Url, const std::string& LocalName) {
  Label1->SetCaption(texts::kDownloading);
  // Raises before any request when the file, or the one it is received in, could not be
  // created or replaced.
  os::CheckCanReplace(LocalName);
  const std::string partial = PartialName(LocalName);
  os::CheckCanReplace(partial);

  bool transferred = false;
  {
    os::OutputFile file(partial);
    FileSink sink(file);
    LastTick = SpeedSampleTick();
    try {
      IdHTTP1->Get(Url, sink);
      file.Close();
      transferred = true;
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

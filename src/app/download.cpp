#include <cmath>
#include <cstdio>
#include <string>

#include "app/form1.h"
#include "app/texts.h"
#include "os/clock.h"
#include "os/files.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"
#include "util/text.h"

std::uint32_t (*TickSourceForTesting)() = nullptr;

namespace {

std::uint32_t Ticks() { return TickSourceForTesting ? TickSourceForTesting() : os::TickCount(); }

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
    LastTick = Ticks();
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

void TForm1::IdHTTP1WorkBegin(net::TIdHTTP&, net::TWorkMode, std::int32_t AWorkCountMax) {
  Gauge2->SetMaxValue(AWorkCountMax);
}

void TForm1::IdHTTP1Work(net::TIdHTTP& Sender, net::TWorkMode AWorkMode, std::int32_t AWorkCount) {
  if (AWorkMode != net::TWorkMode::wmRead) return;
  try {
    ui::Application->ProcessMessages();
    if (released_) {
      Sender.Abort();  // the window was closed: stop the transfer here
      return;
    }
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(AWorkCount) -
                                                 static_cast<std::uint32_t>(Gauge2->Progress()));
    const auto elapsed = static_cast<std::int32_t>(Ticks() - LastTick);
    const std::int32_t speed = TransferSpeed(delta, elapsed);
    LastTick = Ticks();
    LabelTotal->SetCaption(SpeedText(speed));
    ui::Application->ProcessMessages();
    if (released_) {
      Sender.Abort();
      return;
    }
    Gauge2->SetProgress(AWorkCount);
  } catch (...) {
    // A failure in the display never stops the transfer.
  }
}

std::int32_t TransferSpeed(std::int32_t delta, std::int32_t elapsed) {
  if (elapsed < 1) elapsed = 10;
  // Extended precision, rounded to nearest with halves to even (the default rounding mode),
  // then the low 32 bits.
  const long double exact = static_cast<long double>(delta) / elapsed * 1000.0L;
  const auto rounded = static_cast<long long>(std::nearbyintl(exact));
  const auto speed = static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
  return speed < 1 ? 10000 : speed;
}

std::string SpeedText(std::int32_t speed) {
  const std::string size = util::ByteSizeToStr(speed);
  char text[64];
  std::snprintf(text, sizeof text, texts::kSpeedFormat, size.c_str());
  return text;
}

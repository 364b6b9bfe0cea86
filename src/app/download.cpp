// The glue from the window to the entry engine: what the engine tells the window (the status
// label, the current file's gauge, the speed, the pumping and a close seen there) and how the
// window asks it for one entry.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/form1.h"
#include "app/texts.h"
#include "app/transfer_speed.h"
#include "app/update_entry.h"
#include "list/update_list.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"

namespace {

// The clock of the speed samples, which tests can replace.
class SpeedClock : public update::TickClock {
 public:
  std::uint32_t Ticks() override { return SpeedSampleTick(); }
};

}  // namespace

class TForm1::EntryProgress : public update::EntryObserver {
 public:
  explicit EntryProgress(TForm1& form) : form_(form) {}

  void Stage(update::EntryStage stage) override {
    switch (stage) {
      case update::EntryStage::Downloading:
        form_.Label1->SetCaption(texts::kDownloading);
        break;
      case update::EntryStage::Checking:
        form_.Label1->SetCaption(texts::kChecking);
        break;
      case update::EntryStage::Unpacking:
        form_.Label1->SetCaption(texts::kUnpacking);
        break;
    }
  }
  void Hint(const std::string& text) override { form_.Label1->SetHint(text); }
  // The gauge counts in 32 bits: a larger file is shown in larger steps.
  void ReadBegins(std::uint64_t size) override {
    shift_ = 0;
    while ((size >> shift_) > 0x7FFFFFFFu) ++shift_;
    form_.Gauge2->SetMaxValue(static_cast<int>(size >> shift_));
    form_.Gauge2->SetProgress(0);
  }
  void ReadProgress(std::uint64_t done) override {
    form_.Gauge2->SetProgress(static_cast<int>(done >> shift_));
  }
  void AssemblyBegins(std::uint64_t size) override {
    form_.gaugeFollowsFile_ = true;
    ReadBegins(size);
  }
  void AssemblyEnds() override { form_.gaugeFollowsFile_ = false; }
  void TransferStarted() override { form_.TransferStarted(); }
  void Answer() override {
    try {
      ui::Application->ProcessMessages();
    } catch (...) {
      // As in a work event: a failing handler never stops the work.
    }
  }
  bool Closed() const override { return form_.released_; }
  void UnpackBegins() override {
    try {
      ui::Application->PaintPending();
    } catch (...) {
      // A failed paint never stops the unpack.
    }
    form_.unpacking_ = true;
  }
  bool UnpackAnswer() override {
    Answer();
    return form_.closeWaiting_;
  }
  bool UnpackEnds() override {
    form_.unpacking_ = false;
    return form_.closeWaiting_;
  }
  void CloseAfterUnpack() override { form_.Close(); }

 private:
  TForm1& form_;
  int shift_ = 0;
};

void TForm1::MakeEngine() {
  transport_ = std::make_unique<update::ServerTransport>(*IdHTTP1, [this] { return released_; });
  clock_ = std::make_unique<SpeedClock>();
  progress_ = std::make_unique<EntryProgress>(*this);
  engine_ = std::make_unique<update::EntryEngine>(*transport_, *clock_, *progress_, record_);
  engine_->UseBatch(&batch_);
  batch_.AnswerWhileWaiting([this] { progress_->Answer(); });
  FetchEachEntry = [this](const std::string& url, const os::NameLookup& local,
                          const std::optional<util::Sha256Digest>& sha256) {
    const bool chunked = sha256 && chunkedDigests_.contains(*sha256);
    return engine_->FetchEntry({url, local.path, sha256, chunked}, local, LaterArchiveLines(),
                               *Extractor, runningPlaced_);
  };
}

update::LaterArchives TForm1::LaterArchiveLines() {
  if (runningEntry_ < 0) return nullptr;
  return [this](const std::function<bool(const std::string&, const util::Sha256Digest&)>& visit) {
    for (int i = runningEntry_ + 1; i < ListBox_ServerList->Count(); ++i) {
      const auto* entry = static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(i));
      if (!entry->Sha256 || !list::IsArchiveName(entry->LocalName())) continue;
      if (visit(std::string(entry->LocalName()), *entry->Sha256)) return;
    }
  };
}

bool TForm1::DownloadAndUnpack(const std::string& Url, const std::string& LocalName,
                               const std::optional<util::Sha256Digest>& Sha256) {
  return ReportedFetch(LocalName,
                       [&] { return FetchEachEntry(Url, os::LookUpName(LocalName), Sha256); });
}

bool TForm1::ReportedFetch(const std::string& localName, const std::function<bool()>& fetch) {
  return engine_->Run(localName, fetch);
}

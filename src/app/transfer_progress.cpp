// The transfer's work events: they drive the current file's gauge and the speed label, and keep
// the window answering while a file is received.
#include <cstdint>

#include "app/form1.h"
#include "app/transfer_speed.h"
#include "ui/application.h"

void TForm1::IdHTTP1WorkBegin(net::TIdHTTP&, net::TWorkMode, std::int32_t AWorkCountMax) {
  transferRate_.Begin();
  if (!gaugeFollowsFile_) Gauge2->SetMaxValue(AWorkCountMax);
}

void TForm1::TransferStarted() { transferRate_.Start(SpeedSampleTick()); }

void TForm1::ShowSpeed() {
  if (const auto speed = transferRate_.BytesPerSecond(SpeedSampleTick())) {
    LabelTotal->SetCaption(SpeedText(*speed));
  }
}

void TForm1::IdHTTP1Idle(net::TIdHTTP& Sender) {
  try {
    // Nothing arrived since the last event: the figure falls, and reads 0 after a second.
    ShowSpeed();
    ui::Application->ProcessMessages();
    if (released_) {
      Sender.Abort();  // the window was closed: stop the transfer here
      return;
    }
    FinishBatchWhenDue();
  } catch (...) {
    // As in a work event: a failing handler never stops the transfer.
  }
}

void TForm1::IdHTTP1Work(net::TIdHTTP& Sender, net::TWorkMode AWorkMode, std::int32_t AWorkCount) {
  if (AWorkMode != net::TWorkMode::wmRead) return;
  try {
    ui::Application->ProcessMessages();
    if (released_) {
      Sender.Abort();  // the window was closed: stop the transfer here
      return;
    }
    transferRate_.Work(SpeedSampleTick(), AWorkCount);
    ShowSpeed();
    ui::Application->ProcessMessages();
    if (released_) {
      Sender.Abort();
      return;
    }
    if (!gaugeFollowsFile_) Gauge2->SetProgress(AWorkCount);
    FinishBatchWhenDue();
  } catch (...) {
    // A failure in the display never stops the transfer.
  }
}

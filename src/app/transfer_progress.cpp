// The transfer's work events: they drive the current file's gauge and the speed label, and keep
// the window answering while a file is received.
#include <cstdint>

#include "app/form1.h"
#include "app/transfer_speed.h"
#include "ui/application.h"

void TForm1::IdHTTP1WorkBegin(net::TIdHTTP&, net::TWorkMode, std::int32_t AWorkCountMax) {
  Gauge2->SetMaxValue(AWorkCountMax);
}

void TForm1::IdHTTP1Idle(net::TIdHTTP& Sender) {
  try {
    ui::Application->ProcessMessages();
    if (released_) Sender.Abort();  // the window was closed: stop the transfer here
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
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(AWorkCount) -
                                                 static_cast<std::uint32_t>(Gauge2->Progress()));
    const auto elapsed = static_cast<std::int32_t>(SpeedSampleTick() - LastTick);
    const std::int32_t speed = TransferSpeed(delta, elapsed);
    LastTick = SpeedSampleTick();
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

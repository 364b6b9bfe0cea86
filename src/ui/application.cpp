// The application object: form ownership, the loop and the routing of exceptions.
#include "ui/application.h"

#include <stdexcept>

#include "os/files.h"
#include "ui/driver.h"

namespace ui {

TApplication* Application = nullptr;

TApplication::TApplication(std::unique_ptr<Driver> driver)
    : driver_(std::move(driver)),
      pumpPacer_(driver_ ? driver_->PumpInterval() : PumpPacer::Clock::duration{}) {
  if (!driver_) throw std::invalid_argument("TApplication needs a backend");
  Application = this;
}

TApplication::~TApplication() {
  // Forms end before the backend that holds their windows; later forms before the main one.
  while (!otherForms_.empty()) otherForms_.pop_back();
  ownedMainForm_.reset();
  mainForm_ = nullptr;
  driver_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { terminated_ = false; }

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  if (mainForm_ == nullptr) {
    mainForm_ = raw;
    ownedMainForm_ = std::move(form);
  } else {
    otherForms_.push_back(std::move(form));
  }
  // The window exists before OnCreate runs, so that what OnCreate sets shows at once.
  driver_->CreateWindow(*raw);
  raw->AttachWindow(driver_.get());
  Dispatch(raw, [raw] {
    if (raw->OnCreate) raw->OnCreate(raw);
  });
}

void TApplication::Run() {
  if (terminated_ || mainForm_ == nullptr) return;
  mainForm_->Show();
  driver_->RunMessageLoop(*this);
}

void TApplication::ProcessMessages() {
  const PumpPacer::Clock::time_point start = PumpPacer::Clock::now();
  if (!pumpPacer_.Due(start)) return;
  driver_->ProcessMessages(*this);
  pumpPacer_.Ran(start, PumpPacer::Clock::now());
}

void TApplication::PaintPending() { driver_->PaintPending(*this); }

void TApplication::Terminate() { terminated_ = true; }

std::string TApplication::ExeName() const { return os::ExecutablePath(); }

void TApplication::HandleException(TObject* sender) {
  if (!std::current_exception()) return;  // not called from a handler: nothing in flight
  try {
    throw;
  } catch (const std::exception& e) {
    HandleException(sender, e);
  } catch (...) {
    HandleException(sender, std::runtime_error("unknown exception"));
  }
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
  if (!OnException) {
    driver_->ShowError(e.what());
    return;
  }
  // A failing hook must not take the message loop down with it.
  try {
    OnException(sender, e);
  } catch (const std::exception& inner) {
    driver_->ShowError(inner.what());
  } catch (...) {
    driver_->ShowError("unknown exception");
  }
}

void TApplication::Dispatch(TObject* sender, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleException(sender);
  }
}

}  // namespace ui

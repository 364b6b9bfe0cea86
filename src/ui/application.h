// The application object: owns the backend, creates the main form, runs the message loop and
// routes every exception that leaves an event handler to its exception hook.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/pump_pacer.h"
#include "ui/widgets.h"

namespace ui {

class Driver;

class TApplication : public TObject {
 public:
  explicit TApplication(std::unique_ptr<Driver> driver);
  ~TApplication() override;

  void Initialize();

  // Creates the form, stores it in `ref` and, for the first form, makes it the main form. Then
  // the backend creates the window (hidden) and OnCreate runs, through Dispatch: an exception
  // from OnCreate goes to HandleException. An exception from the form's constructor passes out.
  template <class T>
  void CreateForm(T*& ref) {
    auto form = std::make_unique<T>();
    ref = form.get();
    AdoptForm(std::move(form));
  }

  // Shows the main form and dispatches events until Terminate (the main form's close). When the
  // application is already terminated (the form closed itself in OnCreate), shows nothing.
  void Run();
  // Handles every pending event, then returns; paced to the backend's PumpInterval, so that a
  // call within that time of the last one that ran returns at once (its events and paints wait
  // for the next one, or for the message loop).
  void ProcessMessages();
  // Brings the window on screen up to date and runs no event handler: for long work during
  // which no other event may run, such as a close that would release what the work uses.
  void PaintPending();
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  std::string ExeName() const;  // full path of the executable, GBK

  // The exception hook. Without one, the message goes to the backend's error display.
  std::function<void(TObject* sender, const std::exception& e)> OnException;
  // Passes the exception in flight (call it from a catch block) to OnException; one that is no
  // std::exception arrives as std::runtime_error("unknown exception").
  void HandleException(TObject* sender);
  void HandleException(TObject* sender, const std::exception& e);

  // Runs `handler` as an event handler: any exception goes to HandleException.
  void Dispatch(TObject* sender, const std::function<void()>& handler);

 private:
  void AdoptForm(std::unique_ptr<TForm> form);

  std::unique_ptr<Driver> driver_;  // first member: it outlives every form's window
  PumpPacer pumpPacer_;
  std::unique_ptr<TForm> ownedMainForm_;
  std::vector<std::unique_ptr<TForm>> otherForms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The running application; set by the TApplication constructor, cleared by its destructor.
extern TApplication* Application;

}  // namespace ui

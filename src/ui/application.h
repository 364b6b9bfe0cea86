// The application object: owns the backend, creates the main form, runs the message loop and
// routes every exception that leaves an event handler to its exception hook.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "ui/widgets.h"

namespace ui {

class Driver;

class TApplication : public TObject {
 public:
  explicit TApplication(std::unique_ptr<Driver> driver);
  ~TApplication() override;

  void Initialize();

  // Creates the form, stores it in `ref` and, for the first form, makes it the main form before
  // its OnCreate runs. An exception from OnCreate goes to HandleException.
  template <class T>
  void CreateForm(T*& ref) {
    auto form = std::make_unique<T>();
    ref = form.get();
    AdoptForm(std::move(form));
  }

  // Shows the main form and dispatches events until Terminate (the main form's close).
  void Run();
  // Handles every pending event, then returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  std::string ExeName() const;  // full path of the executable, GBK

  // The exception hook. Without one, the message goes to the backend's error display.
  std::function<void(TObject* sender, const std::exception& e)> OnException;
  // Passes the exception in flight (std::current_exception()) to OnException.
  void HandleException(TObject* sender);

  // Runs `handler` as an event handler: any exception goes to HandleException.
  void Dispatch(TObject* sender, const std::function<void()>& handler);

  Driver& GetDriver() const { return *driver_; }

 private:
  void AdoptForm(std::unique_ptr<TForm> form);

  std::unique_ptr<Driver> driver_;
  std::unique_ptr<TForm> ownedMainForm_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The running application; set by the TApplication constructor, cleared by its destructor.
extern TApplication* Application;

}  // namespace ui

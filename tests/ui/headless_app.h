// An application over the headless backend, for tests of the widget model.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ui/application.h"
#include "ui/headless/headless_driver.h"

namespace test_support {

// Counts what the model reports to the backend.
class CountingDriver : public ui::HeadlessDriver {
 public:
  void ControlChanged(ui::TControl& control) override {
    ++ControlChanges;
    HeadlessDriver::ControlChanged(control);
  }
  int ControlChanges = 0;
};

class HeadlessAppTest : public ::testing::Test {
 protected:
  HeadlessAppTest() {
    auto driver = std::make_unique<CountingDriver>();
    driver_ = driver.get();
    app_ = std::make_unique<ui::TApplication>(std::move(driver));
    app_->Initialize();
  }

  // Creates a form of type T through the application (the first one is the main form).
  template <class T = ui::TForm>
  T& Create() {
    T* form = nullptr;
    app_->CreateForm(form);
    return *form;
  }

  ui::TApplication& app() { return *app_; }
  CountingDriver& driver() { return *driver_; }

 private:
  std::unique_ptr<ui::TApplication> app_;
  CountingDriver* driver_ = nullptr;
};

}  // namespace test_support

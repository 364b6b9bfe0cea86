// Test executables link this backend in place of a real window system.
#include "ui/headless/headless_driver.h"

namespace ui {

std::unique_ptr<Driver> CreatePlatformDriver() { return std::make_unique<HeadlessDriver>(); }

}  // namespace ui

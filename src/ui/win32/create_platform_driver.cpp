// The Windows program shows its window through the Win32 API.
#include "ui/win32/win32_driver.h"

namespace ui {

std::unique_ptr<Driver> CreatePlatformDriver() { return std::make_unique<win32::Win32Driver>(); }

}  // namespace ui

// The Linux program shows its window through FLTK.
#include "ui/fltk/fltk_driver.h"

namespace ui {

std::unique_ptr<Driver> CreatePlatformDriver() { return std::make_unique<fltk::FltkDriver>(); }

}  // namespace ui

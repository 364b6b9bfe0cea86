#include "os/clock.h"

#include "os/windows_win.h"

namespace os {

std::uint32_t TickCount() { return GetTickCount(); }

void SleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace os

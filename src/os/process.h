#pragma once

#include <string>

namespace os {

// Starts the program at `path` (GBK, relative to the working directory or absolute) hidden, as
// WinExec with SW_HIDE does, and does not wait for it. The child inherits no window, no open
// file of ours and no standard streams (they go to the null device), and it outlives us.
// A missing or failing program is not reported.
void StartProgramHidden(const std::string& path);

}  // namespace os

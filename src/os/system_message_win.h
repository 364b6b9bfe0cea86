// The system's text for a Windows error code, for the platform files' reasons.
#pragma once

#include <string>

namespace os {

// In GBK, trimmed as util::TrimSystemMessage does; "system error N" when the system has none.
std::string SystemMessage(unsigned long error);

}  // namespace os

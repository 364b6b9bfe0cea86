// The system's text for a failure, as it goes into a reason, a hint or the log. Windows ends its
// messages with a line end (and often a stop): kept, the log would show them as "??" and a
// reason that goes on after the message would break in two.
#pragma once

#include <string>
#include <system_error>

namespace util {

// `message` without the line ends, blanks and stops at its end.
std::string TrimSystemMessage(std::string message);

// The text of `error`, trimmed.
std::string SystemMessageOf(const std::error_code& error);

}  // namespace util

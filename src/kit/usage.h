// The kit's help text.
#pragma once

namespace kit {

extern const char kUsage[];

}  // namespace kit

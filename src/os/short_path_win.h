// The short (8.3) form of a Windows path, shared by the platform files that fall back on it.
#pragma once

#include <string>

namespace os {

// The short form of an existing path; empty when the system gives none. On a volume that keeps
// no short names, this is the long path itself.
std::wstring ShortPathName(const std::wstring& path);

}  // namespace os

// The long (\\?\) form of a Windows path, for the platform files that hand paths to the system.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// Paths from this length on are handed over in the long form. Below MAX_PATH less the 12
// characters that a folder's name must leave for a file name in it (248), by the length of the
// longest ending this program gives a name of its own beside another (a receive file, a file
// set aside), so that the names made from a path in this form are in it too.
inline constexpr std::size_t kLongPathFrom = 248 - 32;

// `path` as the system takes it at any length: when its full form (joined to the working
// directory, with "." and ".." resolved and "/" turned into "\") has kLongPathFrom characters or
// more, that form prefixed with \\?\ (\\?\UNC\ for a share), which lifts the system's limit
// of MAX_PATH characters where the program is not declared long-path aware or the system does
// not allow it. A relative name counts with the folder it lies in: a short name deep below the
// game folder is over the limit too. Shorter paths, and paths already in a device or long form,
// are given back as they are.
std::wstring LongPathForm(const std::wstring& path);

}  // namespace os

// What each platform's file code supplies to the shared part.
#pragma once

namespace os {

// The bytes that end a folder name in a path: slash and backslash on POSIX; backslash, colon
// and slash on Windows.
extern const char kFolderSeparators[];

}  // namespace os

// Where a list line's file lies in the server's copy of the update folder: the line's path
// field is appended to the update address as it stands, so the file is that path with its %XX
// written out, below the copy.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kit {

// The path field (GBK, as the list holds it) with its %XX written out as the bytes they stand
// for.
std::string Unescaped(std::string_view path);

// The file a path field names, as a "/"-separated path (UTF-8) relative to the update folder.
// A path that is not UTF-8 once unescaped is GBK, as the list holds it; ASCII is both.
std::string ServerFileOf(std::string_view pathField);

// A "/"-separated path (UTF-8) below `server`, in the platform's form.
std::filesystem::path InServerCopy(const std::filesystem::path& server, std::string_view relative);

}  // namespace kit

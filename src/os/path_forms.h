// The forms a path takes between the program's texts and the platform's calls, in one place:
// the program's own paths are GBK texts, the kit's and the records' are UTF-8, and the
// platform's file calls take std::filesystem::path (bytes on POSIX, UTF-16 on Windows).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace os {

// A GBK path of the program as the platform's file calls take it.
std::filesystem::path PlatformPath(const std::string& path);

// The path handed to the platform's narrow-character calls: UTF-8 with "/" separators on POSIX.
// On Windows, the GBK text unchanged (Windows calls take the wide form, see above).
std::string NativePath(const std::string& path);

// UTF-8 paths to and from the platform's own form.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);
// The same UTF-8 with "/" between the parts on every platform, as records keep relative paths.
std::string PathToGenericUtf8(const std::filesystem::path& path);

// A path for the unrar library's narrow calls: the archive's name (forDestPath false) or the
// destination folder of an extraction (forDestPath true, with its trailing separator), which
// some builds of the library read in another code page than the archive's name. `direct` is
// false when the narrow code page cannot hold the path as it stands; the text is then a
// stand-in that may still name it (its short form, say), and the library's wide calls are the
// better choice where it has them.
std::string LibraryNarrowPath(const std::filesystem::path& path, bool forDestPath, bool& direct);

}  // namespace os

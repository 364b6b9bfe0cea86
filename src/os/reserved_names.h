// The names the updater keeps for itself in the game folder: its staging folder, the names it
// gives its files beside a player's (sibling_names.h), and its own files there (the list, the
// record, the version file, the log), which the program names. None of them is ever an
// archive's to write.
#pragma once

#include <filesystem>
#include <vector>

namespace os {

// The folder inside the destination that an archive is unpacked into (replacement.h).
inline constexpr char kStagingFolderName[] = ".updater-unpack~";

// Whether a name of one folder entry is one of ours, compared as the platform compares names
// (on Windows: any case, trailing dots and spaces dropped).
bool IsOwnEntryName(const std::filesystem::path::string_type& name);
// The same by the rule of Windows names (`windowsNames`) or of POSIX ones, whatever the platform.
bool IsOwnEntryName(const std::filesystem::path::string_type& name, bool windowsNames);

// Whether the place `relative` below `destination` is one of ours: any of its parts is an own
// entry name, or it is one of `ownFiles` (full paths), however each is spelt.
bool IsOwnPlace(const std::filesystem::path& destination, const std::filesystem::path& relative,
                const std::vector<std::filesystem::path>& ownFiles);

// Whether an archive entry at `relative` would be refused on some platform, judged from its name
// alone: the parts as IsOwnPlace takes them, compared with `ownBelow` (the own files' paths
// below the game folder) by the rule of Windows names, which merges the most.
bool IsOwnPlaceOnAnyPlatform(const std::filesystem::path& relative,
                             const std::vector<std::filesystem::path>& ownBelow);

}  // namespace os

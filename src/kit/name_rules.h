// What the updater makes of a name, for the checks of both commands. Names are GBK bytes, as
// the list holds them, unless a function says otherwise.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/path_forms.h"

namespace kit {

// The GBK form of a UTF-8 text, or nothing when a character has no GBK form (or the text is
// not UTF-8).
std::optional<std::string> Utf8ToGbkExactly(std::string_view utf8);

// A GBK text for display: UTF-8, with U+FFFD for bytes that form no GBK character.
std::string Shown(std::string_view gbk);

// Whether every byte of the text belongs to a GBK character.
bool IsWholeGbk(std::string_view gbk);

// Valid UTF-8 that holds at least one non-ASCII character: a text saved as UTF-8, not GBK.
bool LooksLikeUtf8(std::string_view bytes);

// Where the updater's handling of an archive name may surprise its author.
enum class ArchiveNameSurprise {
  None,
  NotUnpacked,        // ends in "RAR" or "Rar"...: kept as it is, never unpacked
  UnpackedWithoutDot  // ends in "rar" with no dot before it: unpacked all the same
};
ArchiveNameSurprise ArchiveNameSurpriseOf(std::string_view name);

// An absolute name ("/x", "\x", "C:x"), or one with a ".." part: the file lands outside the
// game folder. Both "/" and "\" separate parts, as they do for the updater. The name is UTF-8
// (in GBK, a "\" byte may be the second half of a character).
bool LeavesGameFolder(std::string_view name);

// Whether a link stored in an archive as `entry` (UTF-8) and pointing at `target` reaches
// outside the folder the archive is unpacked into: an absolute target, or one whose ".." parts
// climb above that folder from the entry's own.
bool LinkLeavesFolder(std::string_view entry, std::string_view target);

// A local name (UTF-8) as the players' file systems tell names apart: "/" for either
// separator, no "." or empty parts, the 26 ASCII letters in lower case (Windows, the first
// target, ignores their case). Two names with the same form are one file on every player's
// machine.
std::string ComparedName(std::string_view name);

// Why Windows cannot create a file of this local name (UTF-8), or nothing when it can: a part
// that is a reserved device name with any extension ("con", "aux.dat", "COM1.log"), that holds
// one of <>:"|?* or a control character, or that ends in a dot or a space (Windows drops them,
// so the file gets another name). One list serves every platform, so a name any player cannot
// create is refused. A leading drive ("C:") is not a part.
std::optional<std::string> WindowsNameFault(std::string_view name);

// Why Linux cannot create a file of this local name (UTF-8), or nothing when it can: a part
// longer than the 255 bytes its file systems allow in one name (the Linux updater stops its run
// there; Wine cuts such a name to 255 bytes, so the Windows program under it writes the file
// under another name). The list's limit counts GBK bytes, 2 for a Chinese character, where
// UTF-8 takes 3: a part of 86 Chinese characters fits the list and no Linux folder.
std::optional<std::string> LinuxNameFault(std::string_view name);

// One of the updater's own paths (app/paths.h: ".\" first, "\" between the parts, relative to the
// game folder) inside the game folder `game`.
std::filesystem::path InGameFolder(const std::filesystem::path& game, std::string_view updaterPath);

using os::PathFromUtf8;
using os::PathToUtf8;

}  // namespace kit

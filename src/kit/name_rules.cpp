/*
 * Judges what a name from a list or an archive becomes on a player's disk: whether its text
 * survives the change of encoding, whether it leads out of its folder, and whether Windows or
 * Linux can create it. The functions keep no state and never touch the disk, so they can be called
 * in any order. Splitting at separators is done on UTF-8 text, and InGameFolder converts its GBK
 * argument before it splits. The two fault checks stop at the first bad part and return a finished
 * message about it.
 */
#include "kit/name_rules.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "list/update_list.h"
#include "os/sibling_names.h"
#include "util/ascii.h"
#include "util/gbk.h"
#include "util/utf8.h"

namespace kit {

std::optional<std::string> Utf8ToGbkExactly(std::string_view utf8) {
  // The way back is the whole test: a text is accepted only when its GBK form converts to the same
  // bytes again.
  std::string gbk = util::Utf8ToGbk(utf8);
  // Each character without a GBK form becomes "?", which then fails to come back.
  if (util::GbkToUtf8(gbk) != utf8) return std::nullopt;
  return gbk;
}

std::string Shown(std::string_view gbk) { return util::GbkToUtf8(gbk); }

bool IsWholeGbk(std::string_view gbk) {
  // No GBK character stands for U+FFFD, so the conversion's mark for a bad byte is unambiguous.
  return util::GbkToUtf8(gbk).find("\xEF\xBF\xBD") == std::string::npos;
}

bool LooksLikeUtf8(std::string_view bytes) {
  // Plain ASCII is the same in both encodings, so it says nothing about which one was used and
  // must not count.
  const auto nonAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  return util::IsUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(), nonAscii);
}

ArchiveNameSurprise ArchiveNameSurpriseOf(std::string_view name) {
  if (name.size() < 3) return ArchiveNameSurprise::None;
  const std::string_view tail = name.substr(name.size() - 3);
  if (list::IsArchiveName(name)) {
    // "a.rar" is no surprise; "arar" is one, and so is a bare "rar", which has no byte before its
    // last three.
    return name.size() > 3 && name[name.size() - 4] == '.'
               ? ArchiveNameSurprise::None
               : ArchiveNameSurprise::UnpackedWithoutDot;
  }
  return util::AsciiLowered(tail) == "rar" ? ArchiveNameSurprise::NotUnpacked
                                           : ArchiveNameSurprise::None;
}

bool LeavesGameFolder(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  std::size_t start = 0;
  // With <=, the empty part after a closing separator is looked at too; the next start is then
  // past the size and ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    // Even a name that would come back inside, such as "a/../b", counts as leaving.
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

namespace {

// The parts of a name between its "/" and "\" separators, empty ones included.
std::vector<std::string_view> Parts(std::string_view name) {
  // "a//b" gives "a", "" and "b", and an empty name gives one empty part, so callers must expect
  // empties. The views point into the caller's text, which has to outlive them.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find_first_of("/\\", start);
    parts.push_back(name.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool IsReservedDeviceName(std::string_view part) {
  // The device name is what comes before the first dot, blanks at its end dropped.
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string lowered = util::AsciiLowered(stem);
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (lowered == device) return true;
  }
  if (lowered.size() < 4) return false;
  const std::string_view kind = std::string_view(lowered).substr(0, 3);
  if (kind != "com" && kind != "lpt") return false;
  const std::string_view number = std::string_view(lowered).substr(3);
  // COM1 to COM9 and LPT1 to LPT9, and their superscript forms, which Windows reserves too.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string ComparedName(std::string_view name) {
  std::string compared;
  for (std::string_view part : Parts(name)) {
    // With these parts skipped, "Data\.\A.pak" and "/data/a.pak" both become "data/a.pak".
    if (part.empty() || part == ".") continue;
    if (!compared.empty()) compared += '/';
    compared += util::AsciiLowered(part);
  }
  return compared;
}

std::optional<std::string> WindowsNameFault(std::string_view name) {
  // The drive goes first, or its colon would be reported as a forbidden character below.
  if (name.size() >= 2 && name[1] == ':' && util::AsciiLower(name[0]) >= 'a' &&
      util::AsciiLower(name[0]) <= 'z') {
    name.remove_prefix(2);
  }
  for (std::string_view part : Parts(name)) {
    // "." and ".." would otherwise fail the trailing dot test; the skipped empties keep
    // part.back() valid.
    if (part.empty() || part == "." || part == "..") continue;
    const std::string quoted = "\"" + std::string(part) + "\"";
    for (const char c : part) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return quoted + " holds a control character, which Windows does not allow in a name";
      if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
        return quoted + " holds \"" + std::string(1, c) +
               "\", which Windows does not allow in a name";
    }
    if (part.back() == '.' || part.back() == ' ')
      return quoted + " ends in a " + (part.back() == '.' ? "dot" : "space") +
             ", which Windows drops: the file would get another name";
    if (IsReservedDeviceName(part))
      return quoted + " is a device name on Windows (with any extension): no file can have it";
  }
  return std::nullopt;
}

std::optional<std::string> LinuxNameFault(std::string_view name) {
  for (std::string_view part : Parts(name)) {
    if (part.size() <= os::kLongestEntryName) continue;
    return "\"" + std::string(part) + "\" is " + std::to_string(part.size()) +
           " bytes in UTF-8, over the " + std::to_string(os::kLongestEntryName) +
           " that Linux allows in one name (Wine cuts it there)";
  }
  return std::nullopt;
}

bool LinkLeavesFolder(std::string_view entry, std::string_view target) {
  if (target.empty()) return false;
  if (target.front() == '/' || target.front() == '\\' || (target.size() >= 2 && target[1] == ':'))
    return true;
  // Depth counts the folders between the unpack folder and the link. For the entry "a/b/link" it
  // starts at 2: "../../x" goes 1, 0, 1 and stays inside, "../../../x" reaches -1 and leaves. It
  // is tested at each step, so a target that climbs out and comes back in is caught as well.
  long depth = 0;
  for (std::string_view part : Parts(entry)) depth += part.empty() || part == "." ? 0 : 1;
  --depth;  // the link's own name
  for (std::string_view part : Parts(target)) {
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return false;
}

std::filesystem::path InGameFolder(const std::filesystem::path& game,
                                   std::string_view updaterPath) {
  std::filesystem::path path = game;
  // The converted text needs a name of its own, because the parts below are views into it.
  const std::string shown = Shown(updaterPath);
  for (std::string_view part : Parts(shown)) {
    if (!part.empty() && part != ".") path /= PathFromUtf8(part);
  }
  return path;
}

}  // namespace kit

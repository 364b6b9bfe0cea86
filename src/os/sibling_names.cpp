#include "os/sibling_names.h"

#include <cstdint>
#include <string_view>

namespace os {

namespace fs = std::filesystem;

namespace {

using Unit = NativeName::value_type;

// The longest ending of ours: a kept part with its tag, a number for the others.
constexpr std::size_t kLongestEnding = 1 + kPartTagLength + sizeof kPartEnding - 1;
static_assert(kLongestEnding >= sizeof kReceiveEnding - 1 + 1, "the receive ending fits");
static_assert(kLongestEnding >= sizeof kRetiredEnding - 1 + 1, "the retired ending fits");
static_assert(sizeof kPartHashEnding == sizeof kPartEnding, "a part's hash state fits as the part");
// A cut stem: the name's start, "~" and the 16 hexadecimal digits of its digest.
constexpr std::size_t kDigestLetters = 16;
constexpr std::size_t kLongestStem = kLongestEntryName - kLongestEnding;

NativeName Native(std::string_view ascii) { return NativeName(ascii.begin(), ascii.end()); }

// Whether a cut before `unit` splits a character: a UTF-8 continuation byte, or the second
// half of a UTF-16 pair.
bool InsideCharacter(Unit unit) {
  const auto value = static_cast<std::uint32_t>(unit);
  if constexpr (sizeof(Unit) == 1) {
    return (value & 0xC0u) == 0x80u;
  } else {
    return value >= 0xDC00u && value <= 0xDFFFu;
  }
}

// FNV-1a over the name's units: only needs to tell apart names that share a long start.
std::uint64_t NameDigest(const NativeName& name) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const Unit unit : name) {
    hash ^= static_cast<std::uint32_t>(unit);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool IsHexLetters(const NativeName& text) {
  for (const Unit unit : text) {
    const auto c = static_cast<std::uint32_t>(unit);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool EndsWith(const NativeName& name, const NativeName& end) {
  return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// The room a name takes: its bytes in UTF-8, and for UTF-16 also its units. A Windows volume
// counts units, but the same program under Wine stores names in UTF-8 on the host's file system,
// where a Chinese letter takes three bytes; our names fit both.
std::size_t Room(const NativeName& name, std::size_t end) {
  if constexpr (sizeof(Unit) == 1) {
    return end;
  } else {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < end; ++i) {
      const auto value = static_cast<std::uint32_t>(name[i]);
      bytes += value < 0x80 ? 1 : value < 0x800 ? 2 : (value >= 0xD800 && value <= 0xDFFF) ? 2 : 3;
    }
    return bytes > end ? bytes : end;
  }
}

}  // namespace

NativeName SiblingStem(const NativeName& name) {
  if (Room(name, name.size()) <= kLongestStem) return name;
  const std::size_t room = kLongestStem - 1 - kDigestLetters;
  std::size_t cut = name.size();
  while (cut > 0 && Room(name, cut) > room) --cut;
  // Never between the parts of one character.
  while (cut > 0 && cut < name.size() && InsideCharacter(name[cut])) --cut;
  static const char kHex[] = "0123456789abcdef";
  std::uint64_t digest = NameDigest(name);
  NativeName letters(kDigestLetters, Unit('0'));
  for (std::size_t i = kDigestLetters; i-- > 0; digest >>= 4) letters[i] = Unit(kHex[digest & 15]);
  return name.substr(0, cut) + Unit('~') + letters;
}

fs::path SiblingName(const fs::path& file, const char* ending, int number) {
  NativeName name = SiblingStem(file.filename().native()) + Native(ending);
  if (number > 0) name += Native(std::to_string(number));
  return file.parent_path() / name;
}

fs::path PartName(const fs::path& file, const std::string& tag) {
  return file.parent_path() /
         (SiblingStem(file.filename().native()) + Unit('.') + Native(tag) + Native(kPartEnding));
}

fs::path PartHashName(const fs::path& file, const std::string& tag) {
  return file.parent_path() / (SiblingStem(file.filename().native()) + Unit('.') + Native(tag) +
                               Native(kPartHashEnding));
}

std::optional<SiblingOf> ParseSiblingName(const NativeName& name) {
  static_assert(kNamesToTry <= 10, "the numbers of our names are single digits");
  for (const char* ending : {kPartEnding, kPartHashEnding}) {
    const NativeName part = Native(ending);
    if (!EndsWith(name, part) || name.size() <= part.size() + 1 + kPartTagLength) continue;
    const std::size_t tagAt = name.size() - part.size() - kPartTagLength;
    const NativeName tag = name.substr(tagAt, kPartTagLength);
    if (name[tagAt - 1] == Unit('.') && IsHexLetters(tag)) {
      return SiblingOf{name.substr(0, tagAt - 1),
                       std::string(tag.begin(), tag.end()),
                       {},
                       ending == kPartHashEnding};
    }
  }
  for (const char* ending : {kReceiveEnding, kSetAsideEnding}) {
    const NativeName end = Native(ending);
    for (const std::size_t digits : {std::size_t{0}, std::size_t{1}}) {
      if (name.size() <= end.size() + digits) continue;
      if (digits == 1 && (name.back() < Unit('1') || name.back() > Unit('9'))) continue;
      const std::size_t base = name.size() - digits - end.size();
      if (name.compare(base, end.size(), end) != 0) continue;
      SiblingOf of{name.substr(0, base), {}, {}};
      if (ending == kSetAsideEnding) {
        of.setAsideNumber = digits == 0 ? 0 : static_cast<int>(name.back() - Unit('0'));
      }
      return of;
    }
  }
  return std::nullopt;
}

}  // namespace os

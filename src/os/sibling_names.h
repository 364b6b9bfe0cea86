// The names the updater gives its own files beside a player's file: the file a new content is
// received in, the one an old content is set aside under, the part of a transfer kept for the
// next attempt. One home for them, so that making them and finding them again agree.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace os {

// The longest name of one folder entry: 255 bytes on Linux file systems, 255 UTF-16 units on
// Windows ones (and 255 bytes of UTF-8 again for the Windows program under Wine). The list
// allows local names up to that long, so every name of ours must leave room for the longest
// ending below.
inline constexpr std::size_t kLongestEntryName = 255;

// The endings, each followed by a number from 1 to 9 when the plain one is taken.
inline constexpr char kReceiveEnding[] = ".updater-receive~";
inline constexpr char kSetAsideEnding[] = ".updater-old~";
// Something of the wrong kind found at one of our own names (a folder where the part should be,
// say), moved out of the way rather than deleted: it may hold what someone wants.
inline constexpr char kMovedAsideEnding[] = ".updater-moved~";
// A file the list retired, set aside instead of deleted; nothing of ours removes it.
inline constexpr char kRetiredEnding[] = ".updater-retired~";
// A kept part: ".<tag>" and this ending, the tag naming the content the part belongs to.
inline constexpr char kPartEnding[] = ".updater-part~";
inline constexpr std::size_t kPartTagLength = 16;
// The hashing of a kept part so far, beside it: ".<tag>" and this ending (part_hash_state.h).
inline constexpr char kPartHashEnding[] = ".updater-hash~";
inline constexpr int kNamesToTry = 10;

using NativeName = std::filesystem::path::string_type;

// The start every name of ours beside the file `name` shares: the name itself when it leaves
// room for the longest ending; otherwise its first part, cut at a whole character, and a
// digest of the whole name, so that two long names sharing a start still differ.
NativeName SiblingStem(const NativeName& name);

// `file` with its name turned into the stem, the ending and, above 0, the number.
std::filesystem::path SiblingName(const std::filesystem::path& file, const char* ending,
                                  int number);
// The kept part of a transfer into `file` whose content `tag` names (kPartTagLength letters).
std::filesystem::path PartName(const std::filesystem::path& file, const std::string& tag);
// The hash state kept beside that part.
std::filesystem::path PartHashName(const std::filesystem::path& file, const std::string& tag);

// What a name of ours was made from: the stem, for a kept part and its hash state the part's
// tag, and for an old content set aside (kSetAsideEnding) its number, 0 for the plain name.
struct SiblingOf {
  NativeName stem;
  std::optional<std::string> partTag;
  std::optional<int> setAsideNumber;
  bool partHash = false;  // the hash state of the part, not the part
};
std::optional<SiblingOf> ParseSiblingName(const NativeName& name);

}  // namespace os

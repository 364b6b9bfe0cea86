/*
 * Parses a list's text once, line by line, and records for each line what the updater takes from
 * it and what is wrong with it. EntryFindings judges one entry by itself and FindingText puts each
 * finding into words, so other callers can use the rules without the review. ReviewList adds what
 * takes more than one line to see: the encoding of the whole text, repeated local names, clashing
 * digests and falling versions. For that it remembers the first line of each name, the first line
 * of each name with a digest, and the highest version so far.
 */
#include "kit/list_review.h"

#include <algorithm>
#include <map>

#include "kit/name_rules.h"
#include "list/list_retired.h"
#include "util/ascii.h"
#include "util/text.h"

namespace kit {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The field is parsed with two different fallbacks. Only a field that cannot be read returns both,
// 0 and then 1; a real "0" gives 0 twice and a real "1" gives 1 twice.
bool IsNumber(std::string_view field) {
  return !(util::StrToIntOr(field, 0) == 0 && util::StrToIntOr(field, 1) == 1);
}

bool HasNonAscii(std::string_view text) {
  // The cast matters where char is signed: there a byte such as 0xB0 is negative and would never
  // compare as 0x80 or more.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool HasOuterBlank(std::string_view field) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !field.empty() && (blank(field.front()) || blank(field.back()));
}

std::string Quoted(std::string_view gbk) { return "\"" + Shown(gbk) + "\""; }

void ReviewEntry(const list::ListLine& line, std::string_view baseUrl, ReviewedLine& out) {
  for (const LineFinding& finding : EntryFindings(line, baseUrl)) {
    // The flag repeats the finding in a form that callers can test without reading the note's
    // words.
    if (finding.rule == LineRule::DigestUnread) out.digestUnread = true;
    out.notes.push_back({finding.verdict, FindingText(finding, line)});
  }
}

}  // namespace

std::string SkipReason(const list::ListLine& line) {
  switch (line.kind) {
    case list::ListLineKind::Empty:
      return "empty line, skipped";
    case list::ListLineKind::Comment:
      if (line.text.substr(0, list::kRetiredPrefix.size()) == list::kRetiredPrefix) {
        return "retires " + Quoted(line.text.substr(list::kRetiredPrefix.size())) +
               ": a player's updater sets the file aside where it placed it and nobody changed "
               "it (unless a line fetches the name)";
      }
      return "comment, skipped";
    default:
      break;
  }
  // The length is tested before the fields: an overlong line would otherwise be reported as
  // lacking a field, though its text may well hold one.
  if (line.text.size() >= util::kSplitSourceLimit) {
    return "skipped by the updater: the line is " + std::to_string(line.text.size()) +
           " bytes, too long to read any field from";
  }
  // Names the first missing field in the order of the line: ",a,b" lacks the version and "3,,b"
  // the path. If both are there, the local name is what is missing.
  const char* missing = line.versionField.empty() ? "version"
                        : line.pathField.empty()  ? "path"
                                                  : "local name";
  return std::string("skipped by the updater: no ") + missing +
         " field (a line is version,path,local name)";
}

std::vector<LineFinding> EntryFindings(const list::ListLine& line, std::string_view baseUrl) {
  std::vector<LineFinding> found;
  auto find = [&found](LineRule rule, Verdict verdict, std::size_t bytes = 0,
                       std::string detail = {}) {
    found.push_back({rule, verdict, bytes, std::move(detail)});
  };
  if (!IsNumber(line.versionField)) find(LineRule::VersionNotNumber, Verdict::Warn);
  // The length is that of the base address and the path as written, before any cut. A sum of
  // exactly kEntryFieldBytes still fits.
  const std::size_t urlLength = baseUrl.size() + line.pathField.size();
  if (urlLength > list::kEntryFieldBytes) find(LineRule::AddressTooLong, Verdict::Fail, urlLength);
  if (line.nameField.size() > list::kEntryFieldBytes)
    find(LineRule::NameTooLong, Verdict::Fail, line.nameField.size());
  // The name rules judge the local name as the updater holds it, after a possible cut, while the
  // length test above needs the uncut field.
  const std::string name = Shown(line.localName.view());
  if (std::optional<std::string> fault = WindowsNameFault(name))
    find(LineRule::WindowsName, Verdict::Fail, 0, std::move(*fault));
  if (std::optional<std::string> fault = LinuxNameFault(name))
    find(LineRule::LinuxName, Verdict::Fail, 0, std::move(*fault));
  if (LeavesGameFolder(name)) find(LineRule::LeavesGameFolder, Verdict::Warn);
  // Only a slash on both sides doubles: a base ending in "u/" and a path "/a.rar" join to
  // "u//a.rar".
  if (!line.pathField.empty() && line.pathField.front() == '/' && !baseUrl.empty() &&
      baseUrl.back() == '/') {
    find(LineRule::PathStartsWithSlash, Verdict::Warn);
  }
  if (!line.pathField.empty() && (line.pathField.back() == '/' || line.pathField.back() == '\\'))
    find(LineRule::PathNamesFolder, Verdict::Fail);
  if (HasOuterBlank(line.pathField)) find(LineRule::PathOuterBlank, Verdict::Warn);
  if (HasOuterBlank(line.nameField)) find(LineRule::NameOuterBlank, Verdict::Warn);
  switch (ArchiveNameSurpriseOf(line.localName.view())) {
    case ArchiveNameSurprise::NotUnpacked:
      // The detail is the ending as written, so "a.RAR" is reported with "RAR".
      find(LineRule::NotUnpacked, Verdict::Warn, 0,
           line.localName.str().substr(line.localName.size() - 3));
      break;
    case ArchiveNameSurprise::UnpackedWithoutDot:
      find(LineRule::UnpackedWithoutDot, Verdict::Warn);
      break;
    case ArchiveNameSurprise::None:
      break;
  }
  // A digest that was read has set line.sha256, so the word "sha256:" in a line without one means
  // that it was written in a form the parser did not take.
  if (!line.sha256 && line.text.find("sha256:") != std::string_view::npos)
    find(LineRule::DigestUnread, Verdict::Warn);
  return found;
}

std::string FindingText(const LineFinding& finding, const list::ListLine& line) {
  const std::string room = std::to_string(list::kEntryFieldBytes);
  switch (finding.rule) {
    case LineRule::VersionNotNumber:
      return "the version " + Quoted(line.versionField) + " is not a number: the updater takes 0";
    case LineRule::AddressTooLong:
      return "the address is " + std::to_string(finding.bytes) + " bytes: the updater cuts it to " +
             room + " and asks for that";
    case LineRule::NameTooLong:
      return "the local name is " + std::to_string(finding.bytes) +
             " bytes: the updater cuts it to " + room + " and writes " +
             Quoted(line.localName.view());
    case LineRule::WindowsName:
      return "the local name's part " + finding.detail +
             "; one list serves every player, and the updater on Windows stops its run at this "
             "line";
    case LineRule::LinuxName:
      return "the local name's part " + finding.detail +
             "; one list serves every player, and the updater on Linux stops its run at this "
             "line";
    case LineRule::LeavesGameFolder:
      return "the local name is absolute or has a \"..\" part: the file lands outside the game "
             "folder";
    case LineRule::PathStartsWithSlash:
      return "the path begins with \"/\": the address holds a doubled slash";
    case LineRule::PathNamesFolder:
      return "the path ends in \"/\": it names a folder, and the server's listing or error page "
             "is what the updater saves as the file";
    case LineRule::PathOuterBlank:
      return "the path begins or ends with a blank, which stays in the address";
    case LineRule::NameOuterBlank:
      return "the local name begins or ends with a blank, which stays in the file name";
    case LineRule::NotUnpacked:
      return "the name ends in \"" + finding.detail +
             "\", not \"rar\": the updater keeps the file as it is and does not unpack it";
    case LineRule::UnpackedWithoutDot:
      return "the name ends in \"rar\" without a dot: the updater unpacks it as an archive";
    case LineRule::DigestUnread:
      return "the line names a sha256 but not as a fourth field of 64 hex digits: the updater "
             "does not check it";
  }
  return {};
}

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok:
      return "OK";
    case Verdict::Warn:
      return "WARN";
    case Verdict::Fail:
      return "FAIL";
  }
  // Reached only by a value outside the enum, which counts as the worst.
  return "FAIL";
}

Verdict Worst(const std::vector<Note>& notes) {
  Verdict worst = Verdict::Ok;
  for (const Note& note : notes) {
    // This relies on the order of the enum's values, Ok before Warn before Fail.
    if (note.verdict > worst) worst = note.verdict;
  }
  return worst;
}

std::vector<ReviewedLine> ReviewList(std::string_view text, std::string_view baseUrl) {
  std::vector<ReviewedLine> lines;
  const bool startsWithMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  // Only the text before the first NUL decides whether the list counts as UTF-8. Without a NUL,
  // find gives npos and substr takes the whole text.
  const bool savedAsUtf8 = LooksLikeUtf8(text.substr(0, text.find('\0')));
  std::map<std::string, std::size_t> firstLineOfName;
  std::map<std::string, std::size_t> firstDigestLineOfName;  // the first line with a sha256
  std::int32_t highestVersion = 0;
  std::size_t highestVersionLine = 0;

  list::ForEachListLine(text, baseUrl, [&](const list::ListLine& line) {
    // `out` stays valid through this call because `lines` grows only here, at the start of the
    // next one. The lookups below use a line's number minus 1 as its index, so every line, skipped
    // or not, must add exactly one element.
    ReviewedLine& out = lines.emplace_back();
    out.number = line.number;
    out.kind = line.kind;
    auto note = [&out](Verdict verdict, std::string noteText) {
      out.notes.push_back({verdict, std::move(noteText)});
    };

    // Where the updater reads other names than the author wrote, every player gets them: a
    // failure. In a comment or an empty line nothing changes.
    const Verdict misread =
        line.kind == list::ListLineKind::Comment || line.kind == list::ListLineKind::Empty
            ? Verdict::Warn
            : Verdict::Fail;
    // The mark is a failure even when the first line is a comment, because it becomes part of that
    // line: a leading ";" is then no longer its first byte.
    if (line.number == 1 && startsWithMark) {
      note(Verdict::Fail,
           "the list starts with a byte-order mark (saved as UTF-8?): the updater reads it as "
           "part of this line; save the list as GBK without a mark");
    }
    // Lines of plain ASCII read the same in both encodings and get no note. A line gets the UTF-8
    // note or the GBK note, not both.
    if (savedAsUtf8 && HasNonAscii(line.text)) {
      note(misread, "the list is UTF-8, not GBK: the updater reads this line as " +
                        Quoted(line.text) + "; save the list as GBK");
    } else if (!IsWholeGbk(line.text)) {
      note(misread, "the line holds bytes that are not GBK");
    }

    if (line.kind != list::ListLineKind::Entry) {
      out.skipped = SkipReason(line);
      if (line.kind == list::ListLineKind::MissingField) note(Verdict::Warn, out.skipped);
      // Lines that are not entries stop here, so they take no part in the comparison of names and
      // versions.
      return;
    }
    const std::size_t firstNonBlank = line.text.find_first_not_of(" \t");
    // In " ;note" the first character that is no blank stands at index 1 and is the semicolon.
    // With the semicolon at index 0 there is nothing to warn of.
    if (firstNonBlank != std::string_view::npos && firstNonBlank > 0 &&
        line.text[firstNonBlank] == ';') {
      note(Verdict::Warn, "a blank comes before \";\": the updater reads this line as an entry");
    }

    out.version = line.version;
    out.url = line.url.str();
    out.localName = line.localName.str();
    out.sha256 = line.sha256;
    ReviewEntry(line, baseUrl, out);

    const std::string compared = ComparedName(Shown(out.localName));
    // emplace leaves an existing element alone, so `known` points at the first line with this
    // name, and isNew is false for each later one.
    const auto [known, isNew] = firstLineOfName.emplace(compared, line.number);
    // Digests have a map of their own, because the first line of a name may carry none. On a line
    // without a digest the iterator is end(), which the next step reads as nothing to compare.
    const auto digestLine = out.sha256 ? firstDigestLineOfName.emplace(compared, line.number).first
                                       : firstDigestLineOfName.end();
    // When this line is itself the first with a digest, the map holds its own number, and it must
    // not be compared with itself.
    const ReviewedLine* otherDigest =
        digestLine != firstDigestLineOfName.end() && digestLine->second != line.number
            ? &lines[digestLine->second - 1]
            : nullptr;
    if (otherDigest && *otherDigest->sha256 != *out.sha256) {
      out.otherDigestLine = otherDigest->number;
      note(Verdict::Fail,
           "line " + std::to_string(otherDigest->number) +
               " names this local name with another digest: at every start each line finds "
               "the other's file, so every player fetches both files in full, forever; keep "
               "one line per local name (updater-kit add replaces the earlier line)");
    } else if (!isNew) {
      const ReviewedLine& earlier = lines[known->second - 1];
      note(Verdict::Warn,
           earlier.localName == out.localName
               ? "the same local name as line " + std::to_string(earlier.number) +
                     ": this file replaces that one"
               : "the local name differs from line " + std::to_string(earlier.number) +
                     "'s only in letter case or separators: on Windows both are one file");
    }
    if (highestVersionLine != 0 && line.version < highestVersion) {
      note(Verdict::Warn, "version " + std::to_string(line.version) + " is lower than " +
                              std::to_string(highestVersion) + " on line " +
                              std::to_string(highestVersionLine) +
                              ": the updater records the last line's version");
    }
    if (highestVersionLine == 0 || line.version > highestVersion) {
      highestVersion = line.version;
      highestVersionLine = line.number;
    }
  });
  return lines;
}

}  // namespace kit

#include "kit/list_review.h"

#include <algorithm>
#include <map>

#include "kit/name_rules.h"
#include "util/ascii.h"
#include "util/text.h"

namespace kit {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsNumber(std::string_view field) {
  return !(util::StrToIntOr(field, 0) == 0 && util::StrToIntOr(field, 1) == 1);
}

bool HasNonAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool HasOuterBlank(std::string_view field) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !field.empty() && (blank(field.front()) || blank(field.back()));
}

// Two local names that a Windows file system takes for one file.
std::string FoldedName(std::string_view name) {
  std::string folded = util::AsciiLowered(name);
  for (char& c : folded) {
    if (c == '\\') c = '/';
  }
  return folded;
}

std::string Quoted(std::string_view gbk) { return "\"" + Shown(gbk) + "\""; }

std::string SkipReason(const app::ListLine& line) {
  switch (line.Kind) {
    case app::ListLineKind::Empty:
      return "empty line, skipped";
    case app::ListLineKind::Comment:
      return "comment, skipped";
    default:
      break;
  }
  if (line.Text.size() >= util::kSplitSourceLimit) {
    return "skipped by the updater: the line is " + std::to_string(line.Text.size()) +
           " bytes, too long to read any field from";
  }
  const char* missing = line.VersionField.empty() ? "version"
                        : line.PathField.empty()  ? "path"
                                                  : "local name";
  return std::string("skipped by the updater: no ") + missing +
         " field (a line is version,path,local name)";
}

void ReviewEntry(const app::ListLine& line, std::string_view baseUrl, ReviewedLine& out) {
  auto note = [&out](Verdict verdict, std::string text) {
    out.Notes.push_back({verdict, std::move(text)});
  };
  if (!IsNumber(line.VersionField)) {
    note(Verdict::Warn,
         "the version " + Quoted(line.VersionField) + " is not a number: the updater takes 0");
  }
  const std::size_t urlLength = baseUrl.size() + line.PathField.size();
  const std::string room = std::to_string(app::kEntryFieldBytes);
  if (urlLength > app::kEntryFieldBytes) {
    note(Verdict::Fail, "the address is " + std::to_string(urlLength) +
                            " bytes: the updater cuts it to " + room + " and asks for that");
  }
  if (line.NameField.size() > app::kEntryFieldBytes) {
    note(Verdict::Fail, "the local name is " + std::to_string(line.NameField.size()) +
                            " bytes: the updater cuts it to " + room + " and writes " +
                            Quoted(line.LocalName.view()));
  }
  if (LeavesGameFolder(Shown(line.LocalName.view()))) {
    note(Verdict::Warn,
         "the local name is absolute or has a \"..\" part: the file lands outside the game folder");
  }
  if (!line.PathField.empty() && line.PathField.front() == '/' && !baseUrl.empty() &&
      baseUrl.back() == '/') {
    note(Verdict::Warn, "the path begins with \"/\": the address holds a doubled slash");
  }
  if (!line.PathField.empty() && (line.PathField.back() == '/' || line.PathField.back() == '\\')) {
    note(Verdict::Fail,
         "the path ends in \"/\": it names a folder, and the server's listing or error page is "
         "what the updater saves as the file");
  }
  if (HasOuterBlank(line.PathField)) {
    note(Verdict::Warn, "the path begins or ends with a blank, which stays in the address");
  }
  if (HasOuterBlank(line.NameField)) {
    note(Verdict::Warn, "the local name begins or ends with a blank, which stays in the file name");
  }
  switch (ArchiveNameSurpriseOf(line.LocalName.view())) {
    case ArchiveNameSurprise::NotUnpacked:
      note(Verdict::Warn,
           "the name ends in \"" + line.LocalName.str().substr(line.LocalName.size() - 3) +
               "\", not \"rar\": the updater keeps the file as it is and does not unpack it");
      break;
    case ArchiveNameSurprise::UnpackedWithoutDot:
      note(Verdict::Warn,
           "the name ends in \"rar\" without a dot: the updater unpacks it as an archive");
      break;
    case ArchiveNameSurprise::None:
      break;
  }
  if (!line.Sha256 && line.Text.find("sha256:") != std::string_view::npos) {
    note(Verdict::Warn,
         "the line names a sha256 but not as a fourth field of 64 hex digits: the updater "
         "does not check it");
  }
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok:
      return "OK";
    case Verdict::Warn:
      return "WARN";
    case Verdict::Fail:
      return "FAIL";
  }
  return "FAIL";
}

Verdict Worst(const std::vector<Note>& notes) {
  Verdict worst = Verdict::Ok;
  for (const Note& note : notes) {
    if (note.verdict > worst) worst = note.verdict;
  }
  return worst;
}

std::vector<ReviewedLine> ReviewList(std::string_view text, std::string_view baseUrl) {
  std::vector<ReviewedLine> lines;
  const bool startsWithMark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  const bool savedAsUtf8 = LooksLikeUtf8(text.substr(0, text.find('\0')));
  std::map<std::string, std::size_t> firstLineOfName;
  std::int32_t highestVersion = 0;
  std::size_t highestVersionLine = 0;

  app::ForEachListLine(text, baseUrl, [&](const app::ListLine& line) {
    ReviewedLine& out = lines.emplace_back();
    out.Number = line.Number;
    out.Kind = line.Kind;
    auto note = [&out](Verdict verdict, std::string noteText) {
      out.Notes.push_back({verdict, std::move(noteText)});
    };

    // Where the updater reads other names than the author wrote, every player gets them: a
    // failure. In a comment or an empty line nothing changes.
    const Verdict misread =
        line.Kind == app::ListLineKind::Comment || line.Kind == app::ListLineKind::Empty
            ? Verdict::Warn
            : Verdict::Fail;
    if (line.Number == 1 && startsWithMark) {
      note(Verdict::Fail,
           "the list starts with a byte-order mark (saved as UTF-8?): the updater reads it as "
           "part of this line; save the list as GBK without a mark");
    }
    if (savedAsUtf8 && HasNonAscii(line.Text)) {
      note(misread, "the list is UTF-8, not GBK: the updater reads this line as " +
                        Quoted(line.Text) + "; save the list as GBK");
    } else if (!IsWholeGbk(line.Text)) {
      note(misread, "the line holds bytes that are not GBK");
    }

    if (line.Kind != app::ListLineKind::Entry) {
      out.Skipped = SkipReason(line);
      if (line.Kind == app::ListLineKind::MissingField) note(Verdict::Warn, out.Skipped);
      return;
    }
    const std::size_t firstNonBlank = line.Text.find_first_not_of(" \t");
    if (firstNonBlank != std::string_view::npos && firstNonBlank > 0 &&
        line.Text[firstNonBlank] == ';') {
      note(Verdict::Warn, "a blank comes before \";\": the updater reads this line as an entry");
    }

    out.Version = line.Version;
    out.Url = line.Url.str();
    out.LocalName = line.LocalName.str();
    out.Sha256 = line.Sha256;
    ReviewEntry(line, baseUrl, out);

    const auto [known, isNew] = firstLineOfName.emplace(FoldedName(out.LocalName), line.Number);
    if (!isNew) {
      const ReviewedLine& earlier = lines[known->second - 1];
      note(Verdict::Warn,
           earlier.LocalName == out.LocalName
               ? "the same local name as line " + std::to_string(earlier.Number) +
                     ": this file replaces that one"
               : "the local name differs from line " + std::to_string(earlier.Number) +
                     "'s only in letter case or separators: on Windows both are one file");
    }
    if (highestVersionLine != 0 && line.Version < highestVersion) {
      note(Verdict::Warn, "version " + std::to_string(line.Version) + " is lower than " +
                              std::to_string(highestVersion) + " on line " +
                              std::to_string(highestVersionLine) +
                              ": the updater records the last line's version");
    }
    if (highestVersionLine == 0 || line.Version > highestVersion) {
      highestVersion = line.Version;
      highestVersionLine = line.Number;
    }
  });
  return lines;
}

}  // namespace kit

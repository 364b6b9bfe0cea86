#include "kit/list_line_check.h"

#include <algorithm>
#include <string>

#include "app/list_validator.h"
#include "kit/list_publish.h"
#include "kit/name_rules.h"
#include "list/list_renewal.h"
#include "list/update_list.h"

namespace kit {

std::optional<Note> SignatureNote(std::string_view text, const std::optional<list::ListKey>& key) {
  if (key) {
    const list::SignatureCheck check = list::CheckSignature(text, *key);
    if (check == list::SignatureCheck::Valid)
      return Note{Verdict::Ok, "the list's signature is valid for the list key"};
    return Note{Verdict::Fail,
                std::string(list::SignatureCheckText(check)) +
                    ": updaters built with the list key refuse it when a list line brings it"};
  }
  if (list::LayoutOf(text).lastIsSignature)
    return Note{Verdict::Warn,
                "the list is signed, but there is no list key to check it against (--list-key)"};
  return std::nullopt;
}

Note ListValidatorNote(const std::string& value, bool tag, std::int64_t bytes) {
  if (app::UsableValidator(value, tag)) {
    return {Verdict::Ok, std::string("while it is unchanged, the list costs players a 304 (") +
                             (tag ? "ETag " : "Last-Modified ") + value + ")"};
  }
  return {Verdict::Warn,
          "the list comes without a strong ETag or a Last-Modified: players fetch it whole (" +
              std::to_string(bytes) + " bytes) at every start"};
}

namespace {

// So many of the served list's own findings are shown; the rest are counted.
constexpr std::size_t kServedFindingsShown = 12;

// The entry lines of a list, as written, in order.
std::vector<std::string> EntryLines(std::string_view text) {
  std::vector<std::string> lines;
  list::ForEachListLine(text, "", [&](const list::ListLine& line) {
    if (line.kind == list::ListLineKind::Entry) lines.emplace_back(line.text);
  });
  return lines;
}

// What the served list's own lines show, as its review and its list line tell it.
void NoteServedLines(std::string_view served, std::string_view baseUrl,
                     std::string_view listLineUrl, std::vector<Note>& notes) {
  std::size_t shown = 0, more = 0;
  bool listLine = false;
  for (const ReviewedLine& line : ReviewList(served, baseUrl)) {
    std::vector<Note> found;
    for (const Note& note : line.notes) {
      if (note.verdict != Verdict::Ok) found.push_back(note);
    }
    if (line.kind == list::ListLineKind::Entry && NamesTheList(line.localName)) {
      if (!listLine && line.url != listLineUrl) {
        found.push_back({Verdict::Warn, "its list line asks " + Shown(line.url) + ", not " +
                                            Shown(listLineUrl) +
                                            ": players fetch the list from there from their "
                                            "next start on"});
      }
      listLine = true;
    }
    for (const Note& note : found) {
      if (shown == kServedFindingsShown) {
        ++more;
        continue;
      }
      ++shown;
      notes.push_back({note.verdict, "the server's list, line " + std::to_string(line.number) +
                                         ": " + note.text});
    }
  }
  if (more > 0) {
    notes.push_back({Verdict::Warn, "the server's list: " + std::to_string(more) +
                                        " more findings (check it with --list)"});
  }
  if (!listLine) {
    notes.push_back({Verdict::Fail,
                     "the server's list has no list line: players who take it never fetch a "
                     "later list"});
  }
}

// Two lists of one highest version that players may hold are one release: any line that
// differs is a change nobody's version says.
void NoteSameVersionChanges(std::string_view served, std::string_view local, std::int32_t version,
                            std::vector<Note>& notes) {
  const std::vector<std::string> ours = EntryLines(local), theirs = EntryLines(served);
  if (ours == theirs) return;
  std::string shown;
  std::size_t count = 0;
  auto add = [&](const char* sign, const std::string& line) {
    if (++count <= 3) shown += std::string(shown.empty() ? "" : "; ") + sign + Shown(line);
  };
  for (const std::string& line : theirs) {
    if (std::find(ours.begin(), ours.end(), line) == ours.end()) add("server only: ", line);
  }
  for (const std::string& line : ours) {
    if (std::find(theirs.begin(), theirs.end(), line) == theirs.end())
      add("this list only: ", line);
  }
  if (count == 0) shown = "the same lines in another order";
  if (count > 3) shown += "; " + std::to_string(count - 3) + " more";
  notes.push_back({Verdict::Fail, "the server's list has this list's highest version " +
                                      std::to_string(version) + " but other lines (" + shown +
                                      "): players keep whichever they have; give a changed "
                                      "list a higher version"});
}

}  // namespace

void NoteServedList(std::string_view served, std::string_view local,
                    const std::optional<list::ListKey>& key, std::string_view baseUrl,
                    std::string_view listLineUrl, std::vector<Note>& notes) {
  const std::optional<std::int32_t> from = list::HighestVersion(local);
  const std::optional<std::int32_t> to = list::HighestVersion(served);
  auto shown = [](const std::optional<std::int32_t>& version) {
    return version ? std::to_string(*version) : std::string("none");
  };
  const std::string step = "version " + shown(from) + " -> " + shown(to);
  if (served == local) {
    // Its lines are this list's, reviewed on their own lines.
    notes.push_back(
        {Verdict::Ok, "the server's list is this list: players keep it (" + step + ")"});
    return;
  }
  if (const auto refusal = list::RefusalOfFetchedList(served, local, key)) {
    notes.push_back({Verdict::Fail, "players refuse the server's list (" + *refusal + "; " + step +
                                        ") and keep the one they have"});
  } else {
    notes.push_back({Verdict::Ok, std::string("players accept the server's list") +
                                      (key ? ", signed by the list key" : ", unsigned") +
                                      ", and go on with it in the same run (" + step + ")"});
  }
  NoteServedLines(served, baseUrl, listLineUrl, notes);
  if (from && to && *from == *to) NoteSameVersionChanges(served, local, *to, notes);
}

}  // namespace kit

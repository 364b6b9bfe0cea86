/*
 * Turns the results of a check into text: one line per list line for the terminal, or a single
 * JSON document for the whole run. Both forms draw on the same merged notes, and the worst of
 * these is a line's verdict, so the two reports agree on it. The rest adds up what a player's game
 * folder makes the updater download, and how many lines that sum cannot account for. Nothing here
 * prints or keeps state; the caller finishes each result before asking for its text, since
 * verdicts are worked out anew from the notes at that moment.
 */
#include "kit/check_report.h"

#include <algorithm>
#include <cstdio>

#include "kit/name_rules.h"

namespace kit {
namespace {

// Rounds to hundredths, so 0.126 gives "0.13 s". snprintf cuts a text too long for the buffer
// instead of writing past it.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

const char* KindName(list::ListLineKind kind) {
  switch (kind) {
    case list::ListLineKind::Entry:
      return "entry";
    case list::ListLineKind::Empty:
      return "empty";
    case list::ListLineKind::Comment:
      return "comment";
    case list::ListLineKind::MissingField:
      return "skipped";
  }
  // Reached only by a value outside the enumerators; it reads like a line with a missing field.
  return "skipped";
}

const char* ArchiveResultName(ArchiveReport::Outcome outcome) {
  switch (outcome) {
    case ArchiveReport::Outcome::Good:
      return "good";
    case ArchiveReport::Outcome::NoLibrary:
      return "not tested";
    case ArchiveReport::Outcome::NotOpened:
      return "not opened";
    case ArchiveReport::Outcome::Damaged:
      return "damaged";
    case ArchiveReport::Outcome::Encrypted:
      return "encrypted";
    case ArchiveReport::Outcome::VolumeMissing:
      return "volume missing";
  }
  return "not tested";
}

// Findings from the request come before those from reading the list line, and both reports keep
// this order. The result is a copy, so the line's own notes stay as they were.
std::vector<Note> AllNotes(const LineResult& result) {
  std::vector<Note> notes = result.outcome;
  notes.insert(notes.end(), result.line.notes.begin(), result.line.notes.end());
  return notes;
}

// The line's own description: what the updater takes from it and what the request gave.
std::string Description(const LineResult& result) {
  const ReviewedLine& line = result.line;
  std::string text = "line " + std::to_string(line.number);
  // Only an entry has a version and an address to show; other kinds give the reason they were
  // skipped.
  if (line.kind != list::ListLineKind::Entry) return text + ": " + line.skipped;
  text += ", version " + std::to_string(line.version) + ", GET " + Shown(line.url);
  if (!result.fetch) return text;
  const FetchOutcome& fetch = *result.fetch;
  // When the body was not read to its end, the count of received bytes is not the file's size, so
  // the length the server declared is shown, if it sent one.
  if (fetch.received && !fetch.wholeBody) {
    const std::string length = fetch.Header("Content-Length");
    text += ": HTTP " + std::to_string(fetch.status) + ", " +
            (length.empty() ? "no length declared" : length + " bytes declared") + ", " +
            Seconds(fetch.seconds);
  } else if (fetch.received) {
    text += ": HTTP " + std::to_string(fetch.status) + ", " + std::to_string(fetch.bytes) +
            " bytes, " + Seconds(fetch.seconds);
  } else {
    text += ": " + fetch.failure + " (" + Seconds(fetch.seconds) + ")";
  }
  return text;
}

}  // namespace

// Returns the text with its quotes. Bytes from 0x80 up pass unchanged, so the input must already
// be UTF-8 for the document to be valid.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

Verdict LineResult::Overall() const { return Worst(AllNotes(*this)); }

std::string TextLine(const LineResult& result) {
  std::string verdict = VerdictName(result.Overall());
  // Pads the verdict to five columns so that names line up below each other; a longer verdict name
  // would be cut here.
  verdict.resize(5, ' ');
  const std::string name =
      result.line.kind == list::ListLineKind::Entry ? Shown(result.line.localName) : "-";
  std::string text = verdict + name + ": " + Description(result);
  for (const Note& note : AllNotes(result)) {
    // Description has already given the reason for skipping, so a note with the same text is left
    // out.
    if (note.text != result.line.skipped) text += "; " + note.text;
  }
  // Texts from the list and the server reach a terminal: no control character gets through.
  for (char& c : text) {
    // A line break becomes "?" too, which keeps each result on one line. UTF-8 characters beyond
    // ASCII survive, as all their bytes are 0x80 or above.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// The list's name and the unlisted paths must come in as UTF-8, while the addresses go through
// Shown first. Lines keep the order of the results.
std::string JsonReport(const std::string& listUtf8, const std::string& baseUrl,
                       const std::string& builtInBaseUrl, const std::vector<LineResult>& results,
                       const std::vector<std::string>& unlisted) {
  // Indexed by the verdict's numeric value and read below as ok, warn, fail. The order of Verdict
  // must match, and a fourth value would write past the end.
  std::size_t counts[3] = {0, 0, 0};
  std::string out = "{\"list\":" + JsonString(listUtf8) +
                    ",\"base\":" + JsonString(Shown(baseUrl)) +
                    ",\"builtInBase\":" + JsonString(Shown(builtInBaseUrl)) + ",\"lines\":[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const LineResult& result = results[i];
    const ReviewedLine& line = result.line;
    const Verdict overall = result.Overall();
    ++counts[static_cast<int>(overall)];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"line\":" + std::to_string(line.number) +
           ",\"verdict\":" + JsonString(VerdictName(overall)) +
           ",\"kind\":" + JsonString(KindName(line.kind));
    if (line.kind == list::ListLineKind::Entry) {
      out += ",\"version\":" + std::to_string(line.version) +
             ",\"url\":" + JsonString(Shown(line.url)) +
             ",\"localName\":" + JsonString(Shown(line.localName));
      if (line.sha256) out += ",\"sha256\":" + JsonString(util::Sha256Hex(*line.sha256));
    } else {
      out += ",\"skipped\":" + JsonString(line.skipped);
    }
    // The request, archive and player objects are left out when that step was not made, so a
    // reader must expect them to be absent.
    if (result.fetch) {
      const FetchOutcome& fetch = *result.fetch;
      out += ",\"request\":{\"received\":" + std::string(fetch.received ? "true" : "false") +
             ",\"status\":" + std::to_string(fetch.status) +
             ",\"bytes\":" + std::to_string(fetch.bytes) +
             ",\"seconds\":" + std::to_string(fetch.seconds);
      if (!fetch.location.empty()) out += ",\"location\":" + JsonString(fetch.location);
      out += ",\"wholeBody\":" + std::string(fetch.wholeBody ? "true" : "false") + ",\"headers\":[";
      for (std::size_t k = 0; k < fetch.headers.size(); ++k) {
        // The std::string is needed because two character pointers cannot be added. Headers are
        // written as pairs in an array, which keeps their order and any repeated name.
        out += std::string(k == 0 ? "" : ",") + "[" + JsonString(Shown(fetch.headers[k].first)) +
               "," + JsonString(Shown(fetch.headers[k].second)) + "]";
      }
      out += "]";
      if (fetch.received) {
        out += ",\"sha256\":" + JsonString(util::Sha256Hex(fetch.sha256));
      } else {
        out += ",\"error\":" + JsonString(fetch.failure);
      }
      out += "}";
    }
    if (result.archive) {
      const ArchiveReport& archive = *result.archive;
      out += ",\"archive\":{\"result\":" + JsonString(ArchiveResultName(archive.result)) +
             ",\"entries\":" + std::to_string(archive.entries) +
             ",\"code\":" + std::to_string(archive.code) + ",\"escapingNames\":[";
      for (std::size_t k = 0; k < archive.escapingNames.size(); ++k)
        out += (k == 0 ? "" : ",") + JsonString(archive.escapingNames[k]);
      out += "]}";
    }
    if (result.cost) {
      out += ",\"player\":{\"fetches\":" + std::string(result.cost->fetches ? "true" : "false") +
             ",\"bytes\":" + std::to_string(result.cost->bytes) + "}";
    }
    // Unlike the text line, this keeps a note that repeats the reason for skipping.
    out += ",\"notes\":[";
    const std::vector<Note> notes = AllNotes(result);
    for (std::size_t k = 0; k < notes.size(); ++k) {
      out += std::string(k == 0 ? "" : ",") +
             "{\"verdict\":" + JsonString(VerdictName(notes[k].verdict)) +
             ",\"text\":" + JsonString(notes[k].text) + "}";
    }
    out += "]}";
  }
  out += "\n],\"unlisted\":[";
  for (std::size_t k = 0; k < unlisted.size(); ++k)
    out += (k == 0 ? "" : ",") + JsonString(unlisted[k]);
  out += "],\"summary\":{\"ok\":" + std::to_string(counts[0]) +
         ",\"warn\":" + std::to_string(counts[1]) + ",\"fail\":" + std::to_string(counts[2]);
  // Without a cost on any line the two totals are left out, so that "not worked out" cannot be
  // mistaken for 0 bytes.
  const bool costed = std::any_of(results.begin(), results.end(),
                                  [](const LineResult& result) { return result.cost.has_value(); });
  if (costed) {
    out += ",\"bytesToMove\":" + std::to_string(BytesToMove(results)) +
           ",\"linesNotCounted\":" + std::to_string(UncountedLines(results));
  }
  return out + "}}\n";
}

// Lines without a cost add nothing. The sum is complete only when UncountedLines gives 0 for the
// same results.
std::uint64_t BytesToMove(const std::vector<LineResult>& results) {
  std::uint64_t bytes = 0;
  for (const LineResult& result : results) {
    if (result.cost) bytes += result.cost->bytes;
  }
  return bytes;
}

std::size_t UncountedLines(const std::vector<LineResult>& results) {
  return static_cast<std::size_t>(
      std::count_if(results.begin(), results.end(), [](const LineResult& result) {
        // A line that is not fetched moves nothing, so an unknown size matters only where a fetch
        // is due.
        return result.cost && result.cost->fetches && !result.cost->known;
      }));
}

std::string UncountedText(const std::vector<LineResult>& results) {
  const std::size_t uncounted = UncountedLines(results);
  if (uncounted == 0) return {};
  // Starts with a space because the caller appends it directly after "bytes": two such lines give
  // " and what 2 lines without a declared length hold".
  return " and what " + std::to_string(uncounted) + (uncounted == 1 ? " line" : " lines") +
         " without a declared length hold (--quick cannot count them; a full check does)";
}

}  // namespace kit

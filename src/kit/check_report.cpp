#include "kit/check_report.h"

#include <algorithm>
#include <cstdio>

#include "kit/name_rules.h"

namespace kit {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

const char* KindName(app::ListLineKind kind) {
  switch (kind) {
    case app::ListLineKind::Entry:
      return "entry";
    case app::ListLineKind::Empty:
      return "empty";
    case app::ListLineKind::Comment:
      return "comment";
    case app::ListLineKind::MissingField:
      return "skipped";
  }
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

std::vector<Note> AllNotes(const LineResult& result) {
  std::vector<Note> notes = result.Outcome;
  notes.insert(notes.end(), result.Line.Notes.begin(), result.Line.Notes.end());
  return notes;
}

// The line's own description: what the updater takes from it and what the request gave.
std::string Description(const LineResult& result) {
  const ReviewedLine& line = result.Line;
  std::string text = "line " + std::to_string(line.Number);
  if (line.Kind != app::ListLineKind::Entry) return text + ": " + line.Skipped;
  text += ", version " + std::to_string(line.Version) + ", GET " + Shown(line.Url);
  if (!result.Fetch) return text;
  const FetchOutcome& fetch = *result.Fetch;
  if (fetch.Received && !fetch.WholeBody) {
    const std::string length = fetch.Header("Content-Length");
    text += ": HTTP " + std::to_string(fetch.Status) + ", " +
            (length.empty() ? "no length declared" : length + " bytes declared") + ", " +
            Seconds(fetch.Seconds);
  } else if (fetch.Received) {
    text += ": HTTP " + std::to_string(fetch.Status) + ", " + std::to_string(fetch.Bytes) +
            " bytes, " + Seconds(fetch.Seconds);
  } else {
    text += ": " + fetch.Failure + " (" + Seconds(fetch.Seconds) + ")";
  }
  return text;
}

}  // namespace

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
  verdict.resize(5, ' ');
  const std::string name =
      result.Line.Kind == app::ListLineKind::Entry ? Shown(result.Line.LocalName) : "-";
  std::string text = verdict + name + ": " + Description(result);
  for (const Note& note : AllNotes(result)) {
    if (note.text != result.Line.Skipped) text += "; " + note.text;
  }
  // Texts from the list and the server reach a terminal: no control character gets through.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

std::string JsonReport(const std::string& listUtf8, const std::string& baseUrl,
                       const std::string& builtInBaseUrl, const std::vector<LineResult>& results,
                       const std::vector<std::string>& unlisted) {
  std::size_t counts[3] = {0, 0, 0};
  std::string out = "{\"list\":" + JsonString(listUtf8) +
                    ",\"base\":" + JsonString(Shown(baseUrl)) +
                    ",\"builtInBase\":" + JsonString(Shown(builtInBaseUrl)) + ",\"lines\":[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const LineResult& result = results[i];
    const ReviewedLine& line = result.Line;
    const Verdict overall = result.Overall();
    ++counts[static_cast<int>(overall)];
    out += i == 0 ? "\n" : ",\n";
    out += "{\"line\":" + std::to_string(line.Number) +
           ",\"verdict\":" + JsonString(VerdictName(overall)) +
           ",\"kind\":" + JsonString(KindName(line.Kind));
    if (line.Kind == app::ListLineKind::Entry) {
      out += ",\"version\":" + std::to_string(line.Version) +
             ",\"url\":" + JsonString(Shown(line.Url)) +
             ",\"localName\":" + JsonString(Shown(line.LocalName));
      if (line.Sha256) out += ",\"sha256\":" + JsonString(util::Sha256Hex(*line.Sha256));
    } else {
      out += ",\"skipped\":" + JsonString(line.Skipped);
    }
    if (result.Fetch) {
      const FetchOutcome& fetch = *result.Fetch;
      out += ",\"request\":{\"received\":" + std::string(fetch.Received ? "true" : "false") +
             ",\"status\":" + std::to_string(fetch.Status) +
             ",\"bytes\":" + std::to_string(fetch.Bytes) +
             ",\"seconds\":" + std::to_string(fetch.Seconds);
      if (!fetch.Location.empty()) out += ",\"location\":" + JsonString(fetch.Location);
      out += ",\"wholeBody\":" + std::string(fetch.WholeBody ? "true" : "false") + ",\"headers\":[";
      for (std::size_t k = 0; k < fetch.Headers.size(); ++k) {
        out += std::string(k == 0 ? "" : ",") + "[" + JsonString(Shown(fetch.Headers[k].first)) +
               "," + JsonString(Shown(fetch.Headers[k].second)) + "]";
      }
      out += "]";
      if (fetch.Received) {
        out += ",\"sha256\":" + JsonString(util::Sha256Hex(fetch.Sha256));
      } else {
        out += ",\"error\":" + JsonString(fetch.Failure);
      }
      out += "}";
    }
    if (result.Archive) {
      const ArchiveReport& archive = *result.Archive;
      out += ",\"archive\":{\"result\":" + JsonString(ArchiveResultName(archive.Result)) +
             ",\"entries\":" + std::to_string(archive.Entries) +
             ",\"code\":" + std::to_string(archive.Code) + ",\"escapingNames\":[";
      for (std::size_t k = 0; k < archive.EscapingNames.size(); ++k)
        out += (k == 0 ? "" : ",") + JsonString(archive.EscapingNames[k]);
      out += "]}";
    }
    if (result.Cost) {
      out += ",\"player\":{\"fetches\":" + std::string(result.Cost->Fetches ? "true" : "false") +
             ",\"bytes\":" + std::to_string(result.Cost->Bytes) + "}";
    }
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
  const bool costed = std::any_of(results.begin(), results.end(),
                                  [](const LineResult& result) { return result.Cost.has_value(); });
  if (costed) out += ",\"bytesToMove\":" + std::to_string(BytesToMove(results));
  return out + "}}\n";
}

std::uint64_t BytesToMove(const std::vector<LineResult>& results) {
  std::uint64_t bytes = 0;
  for (const LineResult& result : results) {
    if (result.Cost) bytes += result.Cost->Bytes;
  }
  return bytes;
}

}  // namespace kit

// The update run: one pass over the list's entries, on the window's first timer tick; a list line
// that brings a new list starts the pass over once, on the new list.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/form1.h"
#include "app/own_files.h"
#include "app/texts.h"
#include "app/update_entry.h"
#include "list/update_list.h"
#include "ui/application.h"
#include "update/entry_failure.h"
#include "util/cleanup.h"
#include "util/sha256_text.h"

void TForm1::TimerUpFileTimer(ui::TObject*) {
  TimerUpFile->SetEnabled(false);
  if (released_) return;

  int n = ListBox_ServerList->Count();
  if (n == 0) {
    // Nothing to fetch (every line was a comment, say): the run is complete.
    Close();
    return;
  }
  Gauge1->SetMaxValue(n - 1);
  // The version file tells what the player has: a line's version counts once every line of
  // that version and below is done, so that it never claims what a failed line did not bring.
  StartVersionReached();
  for (int i = 0; i < n; ++i) {
    ui::Application->ProcessMessages();
    if (released_) return;  // the window was closed at that pump

    const auto* entry = static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(i));
    // Copies: a close inside the fetch releases the entry.
    const std::string url(entry->Url());
    const std::string localName(entry->LocalName());
    const std::int32_t version = entry->Version;
    const std::optional<util::Sha256Digest> sha256 = entry->Sha256;
    std::string renewal;
    bool ok = false;
    // One look-up of the local name answers whether it is the list and, for the fetch below,
    // whether it may be replaced and what with.
    const os::NameLookup local = os::LookUpName(localName);
    const bool listLine = app::NamesTheList(local);
    // An archive's unpack and a new list need every earlier file in place, and their lines
    // marked before they begin.
    if (listLine || list::IsArchiveName(localName)) FinishBatch();
    runLog_.EntryBegun();
    const std::shared_ptr<EndedLine> ended = EndLine(i, version, listLine);
    try {
      fetching_ = true;
      util::Cleanup fetched = [this] { fetching_ = false; };
      if (listLine) {
        ok = ReportedFetch(localName, [&] { return FetchListLine(url, local, sha256, renewal); });
      } else {
        runningEntry_ = i;
        util::Cleanup outsideTheRun = [this] { runningEntry_ = -1; };
        runningPlaced_ = PlacedThen(ended);
        util::Cleanup placedNoMore = [this] { runningPlaced_ = nullptr; };
        ok = ReportedFetch(localName, [&] { return FetchEachEntry(url, local, sha256); });
      }
    } catch (...) {
      endedLines_.pop_back();
      FinishBatch();
      LogEntry(version, engine_->Report());
      MarkStoppedEntry(i, listLine);
      throw;
    }
    ended->ended = true;
    ended->ok = ok;
    ended->report = engine_->Report();
    ended->inBatch = !listLine && engine_->Waiting();
    // The close work marked and logged every line before this one.
    if (released_) {
      ShowEndedLines();
      return;  // the window was closed during the transfer
    }
    FinishBatchWhenDue();
    ShowEndedLines();
    if (!renewal.empty()) {
      // The new list is in place: the run goes on with its lines, from the first. It holds an
      // entry line, or the list line would not have taken it.
      RenewList(std::move(renewal));
      StartVersionReached();
      n = ListBox_ServerList->Count();
      Gauge1->SetMaxValue(n - 1);
      Gauge1->SetProgress(0);
      i = -1;
    }
  }
  // The run ends once every file is in place and its line marked.
  FinishBatch();
  Close();
}

std::shared_ptr<TForm1::EndedLine> TForm1::EndLine(int index, std::int32_t version, bool listLine) {
  auto line = std::make_shared<EndedLine>();
  line->index = index;
  line->version = version;
  line->listLine = listLine;
  endedLines_.push_back(line);
  return line;
}

update::EntryEngine::Placed TForm1::PlacedThen(const std::shared_ptr<EndedLine>& line) {
  return [line](const std::string& failure) {
    line->placed = true;
    line->notPlaced = failure;
  };
}

void TForm1::FinishBatch(bool closeAfter) {
  if (batch_.Empty()) {
    ShowEndedLines();
    return;
  }
  // Within an unpack's wait a close already waits for that wait's end.
  const bool outermost = !unpacking_;
  const bool closeBefore = closeWaiting_;
  unpacking_ = true;
  {
    util::Cleanup waited = [this, outermost] {
      if (outermost) unpacking_ = false;
    };
    batch_.Finish();
  }
  ShowEndedLines();
  if (closeAfter && outermost && closeWaiting_ && !closeBefore) Close();
}

void TForm1::ShowEndedLines() {
  while (!endedLines_.empty()) {
    EndedLine& line = *endedLines_.front();
    if (!line.ended || (line.inBatch && !line.placed)) break;
    if (!line.notPlaced.empty()) {
      // Its transfer went well, its file could not take the old one's place.
      line.ok = false;
      update::NoteNotPlaced(line.report, line.notPlaced);
    }
    LogEntry(line.version, line.report);
    if (!released_) {
      ListBox_ServerList->SetLine(
          line.index,
          ListBox_ServerList->Line(line.index) + (line.ok ? texts::kDoneMark : texts::kFailedMark));
      ListBox_ServerList->SetItemIndex(line.index);
      LineFinished(line.index, line.ok, line.listLine);
      Gauge1->SetProgress(line.index);
    }
    endedLines_.pop_front();
  }
  // An entry under way keeps the log's end waiting for its own line.
  if (fetching_) runLog_.EntryBegun();
}

void TForm1::StartVersionReached() {
  std::vector<std::int32_t> versions;
  versions.reserve(static_cast<std::size_t>(ListBox_ServerList->Count()));
  for (int i = 0; i < ListBox_ServerList->Count(); ++i)
    versions.push_back(static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(i))->Version);
  versionReached_.Start(std::move(versions));
  LastVersion = versionReached_.Version();
}

void TForm1::LineFinished(int index, bool ok, bool listLine) {
  const auto line = static_cast<std::size_t>(index);
  if (ok) {
    versionReached_.Done(line);
  } else if (listLine) {
    versionReached_.ListLineFailed(line);
  } else {
    versionReached_.Failed(line);
  }
  LastVersion = versionReached_.Version();
}

void TForm1::MarkStoppedEntry(int index, bool listLine) {
  // The run stops at this entry (the later ones wait), and its line says so: a player must not
  // wait for a line that will never finish.
  if (released_) return;  // the version file is written already
  LineFinished(index, false, listLine);
  ListBox_ServerList->SetLine(index, ListBox_ServerList->Line(index) + texts::kFailedMark);
  ListBox_ServerList->SetItemIndex(index);
}

void TForm1::LogEntry(std::int32_t version, app::EntryReport report) {
  report.version = version;
  app::NoteServedForm(report, IdHTTP1->ResponseHeaders);
  runLog_.EntryFinished(report);
  if (report.result == app::EntryReport::Outcome::Done) return;
  // The window shows only 失败..; the label's hint keeps why, in the words of the part that met
  // it, as it keeps every other failure.
  std::string why =
      report.detail.empty() ? std::string(app::ReasonName(report.reason)) : report.detail;
  if (report.expected && report.received) {
    why += ": the list names " + util::Sha256Hex(*report.expected) + ", received " +
           util::Sha256Hex(*report.received);
  }
  if (report.unrarCode) why += ": unrar code " + std::to_string(*report.unrarCode);
  Label1->SetHint(why);
}

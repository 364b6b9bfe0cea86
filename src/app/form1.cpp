// The window itself: its controls and their layout, the handlers it wires, and what it does
// when it is created, the reading of the update list into its lines included. The run, the
// close work, the fetch of one entry and the progress display each have a file of their own.
#include "app/form1.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/paths.h"
#include "app/receive_block.h"
#include "app/texts.h"
#include "app/update_entry.h"
#include "app/update_settings.h"
#include "list/list_chunks.h"
#include "list/list_read.h"
#include "list/list_retired.h"
#include "list/update_list.h"
#include "os/files.h"
#include "os/leftover_sweep.h"
#include "os/own_names.h"
#include "os/staging_folder.h"
#include "ui/application.h"
#include "unrar/unrar_archive.h"
#include "update/retired_files.h"

TForm1* Form1 = nullptr;
std::unique_ptr<TUnRarArchive> Extractor;
std::int32_t LastVersion = 0;

namespace {

ui::TFont WindowFont(int charset, ui::TColor color) {
  ui::TFont font;
  font.Name = texts::kFontName;
  font.Height = -12;
  font.Charset = charset;
  font.Color = color;
  return font;
}

ui::TLabel* MakeLabel(ui::TForm& form, int left, int top, int width, int height,
                      const char* caption) {
  auto* label = form.Make<ui::TLabel>();
  label->SetBounds(left, top, width, height);
  label->SetCaption(caption);
  return label;
}

ui::TGauge* MakeGauge(ui::TForm& form, int left, int top, int width, int height) {
  auto* gauge = form.Make<ui::TGauge>();
  gauge->SetBounds(left, top, width, height);
  gauge->SetProgress(0);
  return gauge;
}

// What the run log's start line names of this program.
app::ProgramBuild ThisBuild() {
  app::ProgramBuild build{UpdaterVersion, UpdateBaseUrl, UpdateListKey, {}};
  for (const char* const* mirror = UpdateMirrorUrls; *mirror; ++mirror)
    build.mirrors.emplace_back(*mirror);
  return build;
}

}  // namespace

TForm1::TForm1()
    : idHttpOwner_(std::make_unique<net::TIdHTTP>()),
      record_(paths::kRecordPath, paths::kDataFolder),
      runLog_(paths::kRunLogPath) {
  SetCaption(texts::kWindowCaption);
  SetBounds(387, 332, 405, 226);
  SetColor(ui::clBtnFace);
  SetFont(WindowFont(ui::GB2312_CHARSET, ui::clWindowText));

  // Creation order, which is also the order the native controls are made in.
  Gauge1 = MakeGauge(*this, 59, 112, 242, 17);
  Label1 = MakeLabel(*this, 8, 160, 36, 12, "Label1");
  Label1->SetFont(WindowFont(ui::ANSI_CHARSET, ui::clNavy));
  Gauge2 = MakeGauge(*this, 59, 136, 242, 17);
  Label2 = MakeLabel(*this, 8, 115, 48, 12, texts::kAllFiles);
  Label3 = MakeLabel(*this, 8, 139, 48, 12, texts::kCurrentFile);
  LabelTotal = MakeLabel(*this, 304, 112, 60, 12, "LabelTotal");
  ListBox_ServerList = Make<ui::TListBox>();
  ListBox_ServerList->SetBounds(8, 8, 380, 97);
  ListBox_ServerList->SetItemHeight(12);
  TimerUpFile = Make<ui::TTimer>();
  TimerUpFile->SetEnabled(false);
  TimerUpFile->SetInterval(500);

  IdHTTP1 = idHttpOwner_.get();
  IdHTTP1->RecvBufferSize = app::kReceiveBlock;
  IdHTTP1->OnWorkBegin = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t max) {
    IdHTTP1WorkBegin(sender, mode, max);
  };
  IdHTTP1->OnWork = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
    IdHTTP1Work(sender, mode, count);
  };
  IdHTTP1->OnIdle = [this](net::TIdHTTP& sender) { IdHTTP1Idle(sender); };
  MakeEngine();

  TimerUpFile->OnTimer = [this](ui::TObject* sender) { TimerUpFileTimer(sender); };
  OnCreate = [this](ui::TObject* sender) { FormCreate(sender); };
  OnClose = [this](ui::TObject* sender, ui::TCloseAction& action) { FormClose(sender, action); };
}

TForm1::~TForm1() {
  // A window destroyed without its close work (only in tests) still frees the extractor.
  if (!released_) ReleaseEntriesAndExtractor();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(ui::TObject*) {
  ui::Application->OnException = [this](ui::TObject* sender, const std::exception& e) {
    OnProgramException(sender, e);
  };
  Extractor = std::make_unique<TUnRarArchive>();
  // What a run that was stopped before its end (a crash, a power cut) left: an archive half
  // moved into place, which is taken back out, the folder it was unpacked in, and old files set
  // aside while they were in use.
  os::RemoveStagingFolder(os::ExecutableFolder());
  if (os::FileExists(paths::kUpdateListPath)) {
    try {
      ReadUpdateList();
      LogRunStart();
      RemoveLeftoversOfEntries();
      LoadRecordOfEntries();
      ListBox_ServerList->SetItemIndex(0);
      TimerUpFile->SetEnabled(true);
    } catch (const std::exception& e) {
      runLog_.RunStarted(ThisBuild(), {}, 0, e.what());
      Close();
    } catch (...) {
      Close();
    }
  } else {
    runLog_.RunStarted(ThisBuild(), {}, 0, "missing");
  }
}

void TForm1::ReadUpdateList() {
  runningList_ = list::ReadListText(paths::kUpdateListPath);
  AddListLines(runningList_);
}

void TForm1::AddListLines(std::string_view text) {
  chunkedDigests_ = list::ChunkedDigestsOf(text);
  // Every entry is a line of the text; counting them first costs a search for line ends, and
  // saves the list box's lines growing in steps to up to twice their room.
  ListBox_ServerList->Reserve(ListBox_ServerList->Count() +
                              static_cast<int>(list::CountListLines(text)));
  list::ForEachListLine(text, UpdateBaseUrl, [this](const list::ListLine& line) {
    if (line.kind != list::ListLineKind::Entry) return;
    auto entry =
        TUpdateEntry::Make(line.version, line.url.view(), line.localName.view(), line.sha256);
    // In one block with room for the mark the run adds, so that marking a line moves nothing
    // (reserve would give a short text twice the room it asks for).
    const std::string shown = list::EntryLineText(line);
    std::string text(shown.size() + texts::kMarkBytes, '\0');
    text.assign(shown);
    ListBox_ServerList->AddObject(std::move(text), std::move(entry));
  });
}

void TForm1::LogRunStart() {
  // The list's digest tells support which list the player had.
  runLog_.RunStarted(ThisBuild(), runningList_,
                     static_cast<std::size_t>(ListBox_ServerList->Count()), "");
}

void TForm1::OnProgramException(ui::TObject*, const std::exception& E) {
  Label1->SetHint(E.what());
}

void TForm1::RemoveLeftoversOfEntries() {
  const auto count = static_cast<std::size_t>(ListBox_ServerList->Count());
  // Views of the entries' own names: each entry holds its name in a block of its own size, made
  // in list order, so the search, which reads each name more than once, finds them close
  // together without a copy of them all.
  std::vector<std::string_view> localNames;
  localNames.reserve(count + 2);
  // A kept part of a transfer stays only for a content the list still names at that place;
  // without a digest in the list, there are none.
  std::vector<std::string> partTags;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* entry =
        static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(static_cast<int>(i)));
    localNames.push_back(entry->LocalName());
    if (!entry->Sha256) continue;
    if (partTags.empty()) partTags.resize(count + 1);
    partTags[i] = PartTag(*entry->Sha256);
  }
  // The record of verified files and the list's validator are replaced the same way as the
  // list's files.
  for (const char* own : {paths::kRecordPath, paths::kListValidatorPath}) localNames.push_back(own);
  os::RemoveLeftoversOf(localNames, partTags);
}

void TForm1::LoadRecordOfEntries() {
  record_.Load();
  if (record_.Record().Empty()) return;  // nothing to drop: the first start, or a record lost
  std::vector<std::string_view> localNames;
  localNames.reserve(static_cast<std::size_t>(ListBox_ServerList->Count()));
  for (int i = 0; i < ListBox_ServerList->Count(); ++i) {
    localNames.push_back(
        static_cast<const TUpdateEntry*>(ListBox_ServerList->Object(i))->LocalName());
  }
  // The files the list retires go while the record still knows them, and only what the list
  // names is weighed against them; what could not go yet stays known for a later start.
  const std::vector<std::string> retired = list::RetiredNames(runningList_);
  std::vector<std::string_view> kept = localNames;
  kept.insert(kept.end(), retired.begin(), retired.end());
  record_.Record().KeepOnly(std::move(kept));
  const std::vector<std::string> waiting = update::RetireFiles(
      record_, retired, localNames, [this](std::string_view shown) { runLog_.FileRetired(shown); });
  localNames.insert(localNames.end(), waiting.begin(), waiting.end());
  record_.Record().KeepOnly(std::move(localNames));
}

void TForm1::SaveRecordOfEntries() { record_.Save(); }

// The updater's one window: it reads the update list, runs through its entries on the first
// timer tick, and on close records the version reached and starts the game.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_validator.h"
#include "app/run_log.h"
#include "app/transfer_speed.h"
#include "app/version_reached.h"
#include "net/http_client.h"
#include "os/durable_batch.h"
#include "os/file_lock.h"
#include "os/files.h"
#include "ui/widgets.h"
#include "update/entry_engine.h"
#include "update/record_keeper.h"
#include "update/server_transport.h"
#include "update/tick_clock.h"
#include "util/sha256_text.h"

class TUnRarArchive;

class TForm1 : public ui::TForm {
 public:
  TForm1();
  ~TForm1() override;

  // Components, in declaration order.
  ui::TTimer* TimerUpFile;           // its tick starts the update run
  ui::TListBox* ListBox_ServerList;  // one line per entry, marked as it ends
  ui::TGauge* Gauge1;                // progress over all entries
  net::TIdHTTP* IdHTTP1;             // fetches each entry's file
  ui::TLabel* Label1;                // the status line: downloading, unpacking
  ui::TGauge* Gauge2;                // progress of the current file
  ui::TLabel* Label2;                // the title of Gauge1
  ui::TLabel* Label3;                // the title of Gauge2
  ui::TLabel* LabelTotal;            // the transfer speed, not a total

  // Event handlers.
  void TimerUpFileTimer(ui::TObject* Sender);
  void FormCreate(ui::TObject* Sender);
  void FormClose(ui::TObject* Sender, ui::TCloseAction& Action);
  void IdHTTP1Work(net::TIdHTTP& Sender, net::TWorkMode AWorkMode, std::int32_t AWorkCount);
  void IdHTTP1WorkBegin(net::TIdHTTP& Sender, net::TWorkMode AWorkMode, std::int32_t AWorkCountMax);
  // While the client waits for the server: the speed shown again (it falls while nothing
  // arrives), the same pump as a work event, and the same stop when the window was closed there.
  void IdHTTP1Idle(net::TIdHTTP& Sender);
  // A request is about to be sent: the speed is measured from here.
  void TransferStarted();
  void OnProgramException(ui::TObject* Sender, const std::exception& E);

  // Reads the update list into one list line and one entry per valid line; raises on failure.
  void ReadUpdateList();
  // One list line and one entry per valid line of a list's text.
  void AddListLines(std::string_view text);
  // Fetches one entry's file and unpacks it when it is an archive. True when the transfer
  // succeeded, the body is the one `Sha256` names when it is given, and for an archive every
  // entry of it was put in place; raises when the local file cannot be created. A file that
  // can be neither replaced nor set aside gives false, its reason in the hint of `Label1`.
  bool DownloadAndUnpack(const std::string& Url, const std::string& LocalName,
                         const std::optional<util::Sha256Digest>& Sha256 = std::nullopt);

  // What the run fetches each entry with, the list line aside: the engine's fetch of the entry,
  // inside the engine's report. Tests put their own in for a scope (util::AutoReset).
  using EntryFetch = std::function<bool(const std::string& url, const os::NameLookup& local,
                                        const std::optional<util::Sha256Digest>& sha256)>;
  EntryFetch FetchEachEntry;

  // What became of the entry that DownloadAndUnpack fetched last: the run log's entry line.
  const app::EntryReport& LastEntryReport() const { return engine_->Report(); }
  // The engine that fetches each entry.
  update::EntryEngine& Engine() { return *engine_; }

  // Whether the close work has released the entries and the extractor. After that, nothing
  // of the run may touch them again.
  bool Released() const { return released_; }

 private:
  // The list line: the server's list fetched and put in place of the updater's own when the
  // renewal rules take it (when they do not, the reason becomes the status label's hint). True
  // when it was put in place; `renewal` then holds it when it differs from the list being run
  // and the run has not renewed its list yet.
  bool FetchListLine(const std::string& url, const os::NameLookup& local,
                     const std::optional<util::Sha256Digest>& sha256, std::string& renewal);
  // The validator the server gave with the list being run, when it came from `url`.
  std::optional<app::ListValidator> HeldListValidator(const std::string& url) const;
  // Keeps the last response's validator for `list`, just put in place from `url`.
  void KeepListValidator(const std::string& url, const util::Sha256Digest& list);
  // The window's lines and entries become those of `text`, the list the run goes on with.
  void RenewList(std::string text);
  void LoadRecordOfEntries();
  void SaveRecordOfEntries();
  void RemoveLeftoversOfEntries();
  void ReleaseEntriesAndExtractor();
  // False when the folder of the version file is missing; raises when the write fails.
  bool WriteVersionFile();

  // Runs `fetch` as the engine's work on the entry of `localName` (see EntryEngine::Run).
  bool ReportedFetch(const std::string& localName, const std::function<bool()>& fetch);
  // The speed label, from the bytes of the last second; unchanged while there is no figure yet.
  void ShowSpeed();
  // The run log's line for an entry, and a failure's reason as the status label's hint.
  void LogEntry(std::int32_t version, app::EntryReport report);
  void LogRunStart();
  // The version reached starts over with the lines of the list being run; each line that ends
  // moves it, and LastVersion follows.
  void StartVersionReached();
  void LineFinished(int index, bool ok, bool listLine);
  void MarkStoppedEntry(int index, bool listLine);

  // A line whose entry ended, waiting to be marked and logged: its file may still wait in the
  // batch, or an earlier line's may.
  struct EndedLine {
    int index = 0;
    std::int32_t version = 0;
    bool listLine = false;
    bool ended = false;    // its fetch returned
    bool ok = false;       // what the fetch returned
    bool inBatch = false;  // it left its file in the batch
    bool placed = false;   // the batch put the file in place, or could not (`notPlaced` says why)
    std::string notPlaced;
    app::EntryReport report;
  };
  // The ended line for entry `index`, last in the order of marks; `placed` settles it once its
  // file is in place (or could not be put there).
  std::shared_ptr<EndedLine> EndLine(int index, std::int32_t version, bool listLine);
  update::EntryEngine::Placed PlacedThen(const std::shared_ptr<EndedLine>& line);
  // Every file of the batch put in place, then every ended line marked and logged in list order.
  // The window answers while the batch waits for the disk; a close that comes meanwhile waits
  // for the files to be in place, as a close during an unpack does, and is carried out then
  // (`closeAfter`; the close work itself, which finishes the batch, passes false).
  void FinishBatch(bool closeAfter = true);
  // The same once the batch is due, also during a long transfer of a later line: the earlier
  // lines' files wait no longer than the batch's bounds.
  void FinishBatchWhenDue() {
    if (batch_.Due()) FinishBatch();
  }
  // Marks and logs the ended lines, in list order, up to the first whose file still waits.
  void ShowEndedLines();

  // What the entry engine tells the window, and asks of it.
  class EntryProgress;
  // The transport, the clock and the observer the engine is made with.
  void MakeEngine();
  // The archive lines after the entry being run, for the engine's decisions.
  update::LaterArchives LaterArchiveLines();

  std::unique_ptr<net::TIdHTTP> idHttpOwner_;
  std::string runningList_;  // the text of the list being run
  std::string renewedFrom_;  // the address that brought the list being run; "" for the first
  TransferRate transferRate_;
  std::set<util::Sha256Digest> chunkedDigests_;  // the contents the list says have copies
  bool gaugeFollowsFile_ = false;  // a file is assembled: Gauge2 follows it, not the requests
  update::RecordKeeper record_;
  app::VersionReached versionReached_;
  int runningEntry_ = -1;  // the index of the entry the run fetches; -1 outside the run
  // One updater at a time keeps to the lock on the list file, which a list line replaces: the
  // new list is locked before it takes the old one's place, and stays locked for the run.
  os::FileLock renewedListLock_;
  app::RunLog runLog_;
  std::unique_ptr<update::ServerTransport> transport_;
  std::unique_ptr<update::TickClock> clock_;
  std::unique_ptr<update::EntryObserver> progress_;
  std::unique_ptr<update::EntryEngine> engine_;
  // Received files wait here to be put in place together; each line is marked and logged only
  // when its file is in place, and after every line before it.
  os::DurableBatch batch_;
  std::deque<std::shared_ptr<EndedLine>> endedLines_;
  // Where the engine reports the running entry's file, while it waits in the batch.
  update::EntryEngine::Placed runningPlaced_;
  bool fetching_ = false;        // an entry's fetch is under way
  std::string versionFailure_;   // why the version file could not be written
  bool released_ = false;        // entries and extractor released
  bool closeAttempted_ = false;  // the close work ran at least up to the version file
  bool closeDone_ = false;       // the close work ran to its end: the game was started
  // Inside the extractor, or the batch waiting for the disk: a close must wait for it to return.
  bool unpacking_ = false;
  bool closeWaiting_ = false;  // a close came during the unpack or the batch's wait
};

// Program-wide state.
extern TForm1* Form1;
extern std::unique_ptr<TUnRarArchive> Extractor;  // made by FormCreate, released by the close work
// The version up to which every line arrived (app/version_reached.h), 0 at start.
extern std::int32_t LastVersion;

using update::kUnpackPaintPeriodMs;

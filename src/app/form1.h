// The updater's one window: it reads the update list, runs through its entries on the first
// timer tick, and on close records the version reached and starts the game.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_validator.h"
#include "app/run_log.h"
#include "app/transfer_speed.h"
#include "app/verified_record.h"
#include "app/version_reached.h"
#include "net/http_client.h"
#include "os/file_lock.h"
#include "os/files.h"
#include "ui/widgets.h"
#include "util/sha256_text.h"

class TUnRarArchive;
namespace os {
class Sha256Hasher;
}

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
  // While the extractor unpacks or puts the entries in place: the window pumped, at least every
  // kUnpackPaintPeriodMs. A close seen there stops the unpack (entries already moved are put
  // back); the close work runs once the extractor has returned.
  void ExtractorProcessData(TUnRarArchive& Sender);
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

  // What became of the entry that DownloadAndUnpack fetched last: the run log's entry line.
  const app::EntryReport& LastEntryReport() const { return report_; }

  // Whether the close work has released the entries and the extractor. After that, nothing
  // of the run may touch them again.
  bool Released() const { return released_; }

 private:
  // DownloadAndUnpack for a local name that the run looked up just before (see os::NameLookup).
  bool DownloadAndUnpack(const std::string& url, os::NameLookup local,
                         const std::optional<util::Sha256Digest>& sha256);
  // The two halves of DownloadAndUnpack: the file received and moved into place (true when
  // complete), then the archive unpacked into the updater's folder and deleted (true when
  // every entry was put in place).
  // With `acceptBody`, the body is also kept (up to the list reader's limit; a longer one fails
  // the transfer) and takes the old file's place only when `acceptBody` takes it.
  bool FetchIntoPlace(const std::string& url, const os::NameLookup& local,
                      const std::optional<util::Sha256Digest>& sha256,
                      const std::function<bool(std::string_view body)>& acceptBody = nullptr);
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
  // One GET of a line's file into `sink`. A body the updater checks (`checked`: by the line's
  // digest or the list's signature) keeps its connection for the next such request, and is
  // asked of each mirror in turn while the address before could not be reached or answered 5xx;
  // an address that could not be reached comes last for the rest of the run. Throws what the
  // last request threw. The address that answered goes to the entry's report when it is not the
  // update address.
  void GetFromServers(const std::string& url, net::OutputStream& sink, bool checked);
  // A line with a digest: received into a kept part, which a later attempt continues.
  bool FetchResuming(const std::string& url, const os::NameLookup& local,
                     const util::Sha256Digest& sha256);
  // Whether the file at `localName` already has the digest `sha256`: by the record, or by
  // reading it. False also when the window was closed meanwhile.
  bool AlreadyCurrent(const std::string& localName, const util::Sha256Digest& sha256);
  // Feeds the file at `path` into `hasher`, the current gauge following and the window pumped
  // after every block; nothing when it cannot be read or the window was closed meanwhile.
  std::optional<std::uint64_t> HashShowingProgress(const std::filesystem::path& path,
                                                   os::Sha256Hasher& hasher);
  void LoadRecordOfEntries();
  // Sets aside each file of the `retired` names (and each file a retired archive put in place)
  // that the record shows the updater placed, that is unchanged since and that no other line
  // holds; gives the names whose files could not all be set aside yet.
  std::vector<std::string> RetireFiles(const std::vector<std::string>& retired);
  void SaveRecordOfEntries();
  bool UnpackAndDelete(const std::string& localName,
                       const std::optional<util::Sha256Digest>& sha256);
  // Whether the archive the record says was applied with the digest `sha256` still has every
  // file it put in place unchanged.
  bool ArchiveStillInPlace(const std::string& localName, const util::Sha256Digest& sha256);
  // Whether the file at `localName` is, by the record, as an archive line listed after the entry
  // being run put it in place: that line decides the file's content, and this one has nothing
  // to fetch.
  bool PlacedByALaterArchive(const std::string& localName);
  // Whether the file at `path`, whose stamp is `stamp`, has the digest `sha256` by reading it.
  bool HoldsDigest(const std::filesystem::path& path, const os::FileStamp& stamp,
                   const util::Sha256Digest& sha256);
  void RemoveLeftoversOfEntries();
  void ReleaseEntriesAndExtractor();
  // False when the folder of the version file is missing; raises when the write fails.
  bool WriteVersionFile();

  void PaintDuringUnpack();
  // The speed label, from the bytes of the last second; unchanged while there is no figure yet.
  void ShowSpeed();
  // Runs `fetch` for the entry of `localName`, and keeps what became of it for the run log.
  bool ReportedFetch(const std::string& localName, const std::function<bool()>& fetch);
  // The run log's line for an entry, and a failure's reason as the status label's hint.
  void LogEntry(std::int32_t version, app::EntryReport report);
  void LogRunStart();
  // The version reached starts over with the lines of the list being run; each line that ends
  // moves it, and LastVersion follows.
  void StartVersionReached();
  void LineFinished(int index, bool ok, bool listLine);
  void MarkStoppedEntry(int index, bool listLine);

  std::unique_ptr<net::TIdHTTP> idHttpOwner_;
  std::string runningList_;  // the text of the list being run
  std::string renewedFrom_;  // the address that brought the list being run; "" for the first
  std::vector<std::string> unreachable_;  // update address and mirrors this run could not reach
  TransferRate transferRate_;
  app::VerifiedRecord record_;
  app::VersionReached versionReached_;
  bool recordChanged_ = false;
  int runningEntry_ = -1;  // the index of the entry the run fetches; -1 outside the run
  // One updater at a time keeps to the lock on the list file, which a list line replaces: the
  // new list is locked before it takes the old one's place, and stays locked for the run.
  os::FileLock renewedListLock_;
  std::uint32_t lastUnpackPaint_ = 0;
  app::RunLog runLog_;
  app::EntryReport report_;      // of the entry being fetched
  std::string versionFailure_;   // why the version file could not be written
  bool released_ = false;        // entries and extractor released
  bool closeAttempted_ = false;  // the close work ran at least up to the version file
  bool closeDone_ = false;       // the close work ran to its end: the game was started
  bool unpacking_ = false;       // inside the extractor: a close must wait for it to return
  bool closeWaiting_ = false;    // a close came during the unpack
};

// Program-wide state.
extern TForm1* Form1;
extern std::unique_ptr<TUnRarArchive> Extractor;  // made by FormCreate, released by the close work
// The version up to which every line arrived (app/version_reached.h), 0 at start.
extern std::int32_t LastVersion;

// Test seam: the run calls `fetch` in place of DownloadAndUnpack; an empty function restores it.
void SetFetchForTesting(
    std::function<bool(const std::string& url, const std::string& localName)> fetch);

// Test seam: every fetch of a file takes the body `answer` gives for its address (which raises
// for a failed transfer) in place of the server's; an empty function restores the server.
void SetServerForTesting(std::function<std::string(const std::string& url)> answer);

// The longest time the window goes unpumped while an archive unpacks, while its entries are
// moved into place and while the files an applied archive put in place are checked.
inline constexpr std::uint32_t kUnpackPaintPeriodMs = 50;

// The close work: whichever way the window closes, the entries and the extractor are released,
// the version reached is recorded and the game is started, once.
#include <string>

#include "app/form1.h"
#include "app/paths.h"
#include "os/clock.h"
#include "os/files.h"
#include "os/own_names.h"
#include "os/process.h"
#include "unrar/unrar_archive.h"

void TForm1::ReleaseEntriesAndExtractor() {
  for (int i = 0; i < ListBox_ServerList->Count(); ++i) ListBox_ServerList->ReleaseObject(i);
  Extractor.reset();
  released_ = true;
}

bool TForm1::WriteVersionFile() {
  if (!os::DirectoryExists(paths::kDataFolder)) return false;
  try {
    // The replacement writes through a link to the file it names, and a folder would keep the
    // window waiting at every start: whatever else has the name goes first.
    os::ClearWrongOwnName(os::PlatformPath(paths::kVersionFilePath), os::OwnKind::File);
    os::WriteWholeFile(paths::kVersionFilePath, std::to_string(LastVersion) + "\r\n");
  } catch (const std::exception& e) {
    versionFailure_ = e.what();
    throw;
  }
  return true;
}

void TForm1::FormClose(ui::TObject*, ui::TCloseAction& Action) {
  if (closeDone_) return;  // the close work runs once per program
  // The extractor is still on the stack: it is told to stop, and the close work runs when it
  // has returned.
  if (unpacking_) {
    closeWaiting_ = true;
    Action = ui::TCloseAction::caNone;
    // The player sees the close answered now; what the extractor had moved into place is put
    // back behind the hidden window before the close work runs and the game starts, and on an
    // archive of many entries that takes a while.
    Hide();
    return;
  }
  // Should this close fail at the version file while the timer is still armed (a close before
  // the first tick), no run may start over the released entries.
  TimerUpFile->SetEnabled(false);
  // Every complete file goes in place before the version is recorded: its line counts then.
  if (!released_) FinishBatch(false);
  if (!released_) ReleaseEntriesAndExtractor();
  SaveRecordOfEntries();

  bool written = false;
  if (!closeAttempted_) {
    closeAttempted_ = true;
    // A failure here leaves the window open (the exception hook takes it); a later close
    // finishes the work.
    written = WriteVersionFile();
  } else {
    try {
      written = WriteVersionFile();
    } catch (...) {
      // The second close ends the program whatever happens to the version file.
    }
  }
  os::SleepMs(100);
  os::StartProgramHidden(paths::kGamePath);
  closeDone_ = true;
  runLog_.RunEnded(LastVersion, written, written ? std::string() : versionFailure_);
}

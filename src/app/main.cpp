#include "app/form1.h"
#include "app/paths.h"
#include "os/character_conversion.h"
#include "os/file_lock.h"
#include "ui/application.h"
#include "ui/driver.h"

int main() {
  // One updater at a time in a game folder. A second one started while the first runs would
  // take the first one's receive files and unpack folder for leftovers of a stopped run, and
  // write its own version over the first one's; it leaves everything to the first instead and
  // ends at once, touching nothing. The lock lies on the update list, which every run has.
  const os::FileLock oneAtATime = os::FileLock::TryTake(paths::kUpdateListPath);
  if (oneAtATime.state() == os::FileLock::State::Busy) return 0;

  // Archive entry names are written through the C library's character conversion.
  os::UseUtf8CharacterConversion();

  ui::TApplication application(ui::CreatePlatformDriver());
  application.Initialize();
  application.CreateForm(Form1);
  application.Run();
  return 0;
}

#include "app/form1.h"
#include "os/process.h"
#include "ui/application.h"
#include "ui/driver.h"

int main() {
  // Archive entry names are written through the C library's character conversion.
  os::UseUtf8CharacterConversion();

  ui::TApplication application(ui::CreatePlatformDriver());
  application.Initialize();
  application.CreateForm(Form1);
  application.Run();
  return 0;
}

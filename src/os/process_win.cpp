#include "os/process.h"

#include <string>

#include "os/long_path_win.h"
#include "os/windows_win.h"
#include "util/gbk_wide_win.h"

namespace os {

void StartProgramHidden(const std::string& path) {
  const std::wstring program = util::GbkToWide(path);
  if (program.empty()) return;
  // The program is named outright (relative to the working directory), never searched for;
  // its command line is just its own quoted name, as a started program expects in argv[0].
  std::wstring commandLine = L"\"" + program + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // No handle is inherited, and DETACHED_PROCESS keeps a console program off any console of
  // ours, so it has no standard streams of ours; it runs on after we end.
  if (CreateProcessW(LongPathForm(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                     DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace os

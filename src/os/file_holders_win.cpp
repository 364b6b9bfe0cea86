// Naming the programs that hold a file, through the Restart Manager: what a player must close
// when a file of the game could be neither replaced nor set aside.
#include "os/files_platform.h"
#include "os/windows_win.h"

// After <windows.h>, whose types it uses.
#include <restartmanager.h>

#include <string>
#include <system_error>
#include <vector>

#include "util/gbk_wide_win.h"

namespace os {

namespace {

// Ends the session however the look-up ends.
class RestartSession {
 public:
  RestartSession() {
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    open_ = RmStartSession(&handle_, 0, key) == ERROR_SUCCESS;
  }
  ~RestartSession() {
    if (open_) RmEndSession(handle_);
  }
  RestartSession(const RestartSession&) = delete;
  RestartSession& operator=(const RestartSession&) = delete;

  bool IsOpen() const { return open_; }
  DWORD Handle() const { return handle_; }

 private:
  DWORD handle_ = 0;
  bool open_ = false;
};

}  // namespace

std::string ProgramsHolding(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(file, error);
  if (error) return std::string();
  RestartSession session;
  if (!session.IsOpen()) return std::string();
  LPCWSTR files[] = {full.c_str()};
  if (RmRegisterResources(session.Handle(), 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS) {
    return std::string();
  }
  std::vector<RM_PROCESS_INFO> programs;
  // The list may grow between the question for its length and the one for its content.
  for (int attempt = 0; attempt < 3; ++attempt) {
    UINT needed = 0;
    UINT count = static_cast<UINT>(programs.size());
    DWORD reasons = 0;
    const DWORD result = RmGetList(session.Handle(), &needed, &count, programs.data(), &reasons);
    if (result == ERROR_MORE_DATA) {
      programs.resize(needed);
      continue;
    }
    if (result != ERROR_SUCCESS) return std::string();
    programs.resize(count);
    std::string names;
    for (const RM_PROCESS_INFO& program : programs) {
      if (program.strAppName[0] == L'\0') continue;
      if (!names.empty()) names += ", ";
      names += util::WideToGbk(program.strAppName);
    }
    return names;
  }
  return std::string();
}

}  // namespace os

#include <windows.h>

#include "kit/run_program.h"
#include "util/utf8.h"

namespace kit {
namespace {

// One argument as the C runtime's parser reads it back: quoted, with the backslashes before a
// quote (and before the closing quote) doubled.
void AppendQuoted(const std::wstring& argument, std::wstring& commandLine) {
  if (!commandLine.empty()) commandLine += L' ';
  commandLine += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    commandLine.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(backslashes * 2, L'\\');
  commandLine += L'"';
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool quiet) {
  std::wstring commandLine;
  AppendQuoted(util::Utf8ToWide(program), commandLine);
  for (const std::string& argument : arguments)
    AppendQuoted(util::Utf8ToWide(argument), commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE null = INVALID_HANDLE_VALUE;
  if (quiet) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       OPEN_EXISTING, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = null;
    startup.hStdError = null;
  }
  PROCESS_INFORMATION process{};
  // The program is searched for as the command interpreter would (PATH, ".exe" added); it
  // inherits the console and the standard streams.
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return -1;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace kit

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/files.h"
#include "os/process.h"

namespace os {

namespace {

// Runs in the forked grandchild, so it calls only async-signal-safe functions.
[[noreturn]] void ExecDetached(const char* program, char* const argv[]) {
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  // Nothing we hold open (a socket, a file being written) reaches the program.
  if (close_range(3, ~0u, 0) != 0) {
    const long maxFd = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (maxFd > 0 ? maxFd : 1024); ++fd) close(static_cast<int>(fd));
  }
  // Dispositions and the mask are inherited across exec; give the program the defaults.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  execv(program, argv);
  _exit(127);
}

}  // namespace

void StartProgramHidden(const std::string& path) {
  // Everything that allocates is done before forking.
  std::string program = NativePath(path);
  if (program.empty()) return;
  char* const argv[] = {program.data(), nullptr};

  // Fork twice: the middle process starts a new session (no controlling terminal, not in our
  // process group) and ends at once, so the program is adopted by init, outlives us, and never
  // lingers as our zombie.
  const pid_t middle = fork();
  if (middle < 0) return;
  if (middle == 0) {
    setsid();
    const pid_t programPid = fork();
    if (programPid == 0) ExecDetached(argv[0], argv);
    _exit(0);
  }
  while (waitpid(middle, nullptr, 0) == -1 && errno == EINTR) {
  }
}

}  // namespace os

// Child programs (the user editor): fork and exec with exactly one argument,
// never through a shell, with the terminal handed over while they run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/child.hpp"
#include "platform/terminal/terminal.hpp"

namespace platform {
namespace {

// In the child between fork and exec: what tov ignores, the program must not.
[[noreturn]] void ExecChild(const std::string& program, const std::string& argument,
                            int reportFd) {
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                  nullptr};
  execv(program.c_str(), argv);
  int error = errno;
  [[maybe_unused]] ssize_t ignored = write(reportFd, &error, sizeof error);
  _exit(127);
}

void WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string RunChild(const std::string& program, const std::string& argument) {
  // A failed exec reports its errno through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);

  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  terminal::Suspend();
  sigaction(SIGINT, &ignore, &previous);  // Ctrl-C belongs to the child now

  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    ExecChild(program, argument, report[1]);
  }
  int forkError = errno;
  close(report[1]);
  int execError = 0;
  ssize_t got = 0;
  if (pid > 0) {
    do {
      got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    WaitFor(pid);
  }
  close(report[0]);

  sigaction(SIGINT, &previous, nullptr);
  terminal::Resume();
  if (pid < 0) return std::string("cannot start a process: ") + std::strerror(forkError);
  if (got == static_cast<ssize_t>(sizeof execError)) return std::strerror(execError);
  return {};
}

}  // namespace platform

// Child programs (the user editor): fork and exec with exactly one argument,
// never through a shell, with the terminal handed over while they run.
#include "platform/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/terminal/terminal.hpp"

namespace platform {
namespace {

// The keyboard's signals, which belong to the child while it runs.
constexpr int KeyboardSignals[] = {SIGINT, SIGQUIT};
// The signals that end tov: while the child runs they are passed on to it, and
// tov ends once it has gone and the terminal is tov's again.
constexpr int EndingSignals[] = {SIGTERM, SIGHUP};
// Job control belongs to the child while it runs: a stop (Ctrl-Z in the child's
// modes, or SIGTSTP) stops tov with it by the default action, so the shell sees
// the job stop and its `fg` continues both; tov draws nothing meanwhile.
constexpr int JobControlSignals[] = {SIGTSTP};

volatile sig_atomic_t EndingSignal = 0;

void OnEndingSignal(int sig) {
  EndingSignal = sig;
}

// In the child between fork and exec: what tov ignores, the program must not.
[[noreturn]] void ExecChild(const std::string& program, const std::string& argument, int reportFd) {
  for (int sig : KeyboardSignals) signal(sig, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  execv(program.c_str(), argv);
  int error = errno;
  [[maybe_unused]] ssize_t ignored = write(reportFd, &error, sizeof error);
  _exit(127);
}

// Waits for the child, handing it an ending signal that tov got meanwhile.
void WaitFor(pid_t pid) {
  int status = 0;
  bool passedOn = false;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    if (EndingSignal != 0 && !passedOn) {
      kill(pid, EndingSignal);
      passedOn = true;
    }
  }
}

// Why exec refused a program that was found, in the sysop's terms.
std::string ExecFailure(int error) {
  switch (error) {
    case ENOEXEC:
      return "not a program this system can run";
    case ENOENT:
      return "the program or its interpreter is missing";
    case EACCES:
      return "permission denied";
    default:
      return std::strerror(error);
  }
}

// Gives each of the signals the handler (no flags, nothing blocked), keeping
// what each had in `previous`.
template <std::size_t N>
void SetHandlers(const int (&signals)[N], void (*handler)(int), struct sigaction (&previous)[N]) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < N; ++i) sigaction(signals[i], &action, &previous[i]);
}

template <std::size_t N>
void RestoreHandlers(const int (&signals)[N], const struct sigaction (&previous)[N]) {
  for (std::size_t i = 0; i < N; ++i) sigaction(signals[i], &previous[i], nullptr);
}

}  // namespace

std::string RunChild(const std::string& program, const std::string& argument) {
  // An argument cannot carry a zero byte; cut there it would name someone else.
  if (argument.find('\0') != std::string::npos) return "the argument holds a zero byte";

  // A failed exec reports its errno through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);

  // Ignored before the terminal goes back to cooked mode and until it is raw
  // again, so a Ctrl-C meant for the child never ends tov.
  struct sigaction previous[std::size(KeyboardSignals)] = {};
  SetHandlers(KeyboardSignals, SIG_IGN, previous);
  // Without SA_RESTART, so that the wait below wakes up to pass them on.
  struct sigaction previousEnding[std::size(EndingSignals)] = {};
  EndingSignal = 0;
  SetHandlers(EndingSignals, OnEndingSignal, previousEnding);
  struct sigaction previousJobControl[std::size(JobControlSignals)] = {};
  SetHandlers(JobControlSignals, SIG_DFL, previousJobControl);
  terminal::Suspend();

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
      if (got < 0 && errno == EINTR && EndingSignal != 0) kill(pid, EndingSignal);
    } while (got < 0 && errno == EINTR);
    WaitFor(pid);
  }
  close(report[0]);

  terminal::Resume();
  RestoreHandlers(JobControlSignals, previousJobControl);
  RestoreHandlers(KeyboardSignals, previous);
  RestoreHandlers(EndingSignals, previousEnding);
  if (EndingSignal != 0) raise(EndingSignal);  // now tov's own handler ends it
  if (pid < 0) return std::string("cannot start a process: ") + std::strerror(forkError);
  if (got == static_cast<ssize_t>(sizeof execError)) return ExecFailure(execError);
  return {};
}

}  // namespace platform

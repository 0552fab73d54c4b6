// Child programs (the user editor): fork and exec with exactly one argument,
// never through a shell, with the terminal handed over while they run.
//
// The editor runs in a process group of its own, which tov makes the terminal's
// foreground group as a shell does with a job: the keyboard's signals reach the
// editor alone, and tov can end the whole group, the editor and whatever it
// started, when it must end. The job the shell knows is still tov's: a stop of
// the editor stops tov too, so the shell sees the job stop, and when the job is
// continued tov gives the terminal back to the editor and continues it.
#include "platform/child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/terminal/terminal.hpp"

namespace platform {
namespace {

constexpr int TerminalFd = STDIN_FILENO;

// The keyboard's signals, which belong to the child while it runs.
constexpr int KeyboardSignals[] = {SIGINT, SIGQUIT};
// Job control belongs to the child while it runs: tov stops by the default
// action when it follows the editor's stop, and draws nothing meanwhile.
constexpr int JobControlSignals[] = {SIGTSTP};
// How long an editor that is being ended gets to save and go after SIGTERM,
// before its group gets SIGKILL.
constexpr auto EditorEndGrace = std::chrono::seconds(3);

// Written by the handlers while the child runs; each of them wakes the wait.
volatile sig_atomic_t FirstEndingSignal = 0;
volatile sig_atomic_t EndingSignals = 0;  // how many came
volatile sig_atomic_t Continued = 0;      // tov was continued after a stop
int WakeWrite = -1;

void Wake() {
  const int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(WakeWrite, &byte, 1);
  errno = saved;
}

void OnEndingSignal(int sig) {
  if (FirstEndingSignal == 0) FirstEndingSignal = sig;
  EndingSignals = EndingSignals + 1;
  Wake();
}

void OnChildSignal(int) {
  Wake();
}

void OnContinueSignal(int) {
  Continued = 1;
  Wake();
}

// The signals that would end tov, bar the keyboard's: while the child runs the
// first is passed on to it and a second ends it.
std::vector<int> EndingSignalList() {
  std::vector<int> signals = {SIGTERM, SIGHUP};
  for (int sig : terminal::OtherEndingSignals)
    if (sig != SIGQUIT) signals.push_back(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// What an editor is asked to end with: SIGTERM and SIGHUP as they came, the
// rest, which mean something only to tov, as SIGTERM.
int PassedOn(int sig) {
  return sig == SIGHUP ? SIGHUP : SIGTERM;
}

// In the child between fork and exec: a group of its own, in the terminal's
// foreground when tov had it, and what tov ignores the program must not.
[[noreturn]] void ExecChild(const std::string& program, const std::string& argument, int reportFd,
                            bool foreground) {
  setpgid(0, 0);
  if (foreground) tcsetpgrp(TerminalFd, getpid());  // SIGTTOU is blocked, as in tov
  for (int sig : KeyboardSignals) signal(sig, SIG_DFL);
  // Ignored signals stay ignored across exec; caught ones go back to the default.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  execv(program.c_str(), argv);
  int error = errno;
  [[maybe_unused]] ssize_t ignored = write(reportFd, &error, sizeof error);
  _exit(127);
}

// A running child and what tov has done about it.
struct ChildRun {
  pid_t Pid = 0;            // also its process group
  bool HandedOver = false;  // the terminal's foreground was given to its group
  int Report = -1;          // the exec report pipe, until it has been read to its end
  int ExecError = 0;
  bool ExecFailed = false;
  int EndingSeen = 0;  // ending signals acted on
  bool TerminalGone = false;
};

bool InForeground(pid_t group) {
  return tcgetpgrp(TerminalFd) == group;
}

// Gives the terminal to the child's group and lets it go on, once tov has the
// terminal: never from the background, where the shell has it.
void LetChildGoOn(const ChildRun& run) {
  if (!run.HandedOver || !InForeground(getpgrp())) return;
  tcsetpgrp(TerminalFd, run.Pid);
  kill(-run.Pid, SIGCONT);
}

// The child's group has stopped. With the terminal in its hands that is the
// job's stop (Ctrl-Z, SIGTSTP): tov takes the terminal and stops too, so that
// the shell sees the job stop and takes the terminal; where the kernel does not
// stop tov (no shell to stop to) it goes on at once. Either way the child goes
// on once tov has the terminal again.
void FollowStop(const ChildRun& run) {
  if (run.HandedOver && InForeground(run.Pid)) {
    tcsetpgrp(TerminalFd, getpgrp());
    raise(SIGTSTP);
  }
  LetChildGoOn(run);
}

void ReadReport(ChildRun& run) {
  int error = 0;
  ssize_t got;
  do {
    got = read(run.Report, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    run.ExecError = error;
    run.ExecFailed = true;
    return;
  }
  close(run.Report);  // at its end: exec closed it, or the report is in
  run.Report = -1;
}

// An ending signal that came while the child ran: the first is passed on to its
// group; a second means tov is wanted gone even though the child is not.
// True when the child's group has been ended.
bool ActOnEndingSignals(ChildRun& run) {
  while (run.EndingSeen < EndingSignals) {
    if (++run.EndingSeen == 1) {
      kill(-run.Pid, PassedOn(FirstEndingSignal));
    } else {
      terminal::EndProcessGroup(run.Pid, EditorEndGrace);
      return true;
    }
  }
  return false;
}

// Waits for the child to end, following its job control, passing on the
// signals that end tov, and ending its group when tov must go without it: on a
// second ending signal, or when the terminal has gone (an editor that ignores
// SIGHUP would otherwise keep tov alive for good).
void WaitForChild(ChildRun& run, int wakeRead) {
  const bool watchTerminal = isatty(TerminalFd) == 1;
  for (;;) {
    int status = 0;
    const pid_t changed = waitpid(run.Pid, &status, WNOHANG | WUNTRACED);
    if (changed == run.Pid && !WIFSTOPPED(status)) break;
    if (changed == run.Pid) FollowStop(run);
    if (Continued) {
      Continued = 0;
      LetChildGoOn(run);
    }
    if (ActOnEndingSignals(run)) return;
    if (run.TerminalGone) {
      terminal::EndProcessGroup(run.Pid, EditorEndGrace);
      return;
    }
    // The terminal with no events asked: only its hang-up shows, and the
    // child's keys stay the child's.
    pollfd fds[3] = {
        {wakeRead, POLLIN, 0}, {run.Report, POLLIN, 0}, {watchTerminal ? TerminalFd : -1, 0, 0}};
    if (poll(fds, 3, -1) < 0) continue;  // a signal: looked at above
    if (fds[0].revents) {
      char buffer[64];
      while (read(wakeRead, buffer, sizeof buffer) > 0) {
      }
    }
    if (fds[1].revents) ReadReport(run);
    if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) run.TerminalGone = true;
  }
  while (run.Report >= 0 && !run.ExecFailed) ReadReport(run);  // the child has gone: no wait
}

// After the child: the terminal's foreground back to tov, where the child's
// group still had it (not where the shell has taken it meanwhile).
void TakeForegroundBack(const ChildRun& run) {
  if (run.HandedOver && InForeground(run.Pid)) tcsetpgrp(TerminalFd, getpgrp());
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
void SetHandlers(const int* signals, std::size_t count, void (*handler)(int),
                 std::vector<struct sigaction>& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  previous.resize(count);
  for (std::size_t i = 0; i < count; ++i) sigaction(signals[i], &action, &previous[i]);
}

void RestoreHandlers(const int* signals, const std::vector<struct sigaction>& previous) {
  for (std::size_t i = 0; i < previous.size(); ++i) sigaction(signals[i], &previous[i], nullptr);
}

// What RunChild changes of tov's signal handling, put back as it was on leaving.
struct SignalsForChild {
  std::vector<int> Ending = EndingSignalList();
  std::vector<struct sigaction> Keyboard, EndingPrevious, JobControl, Child, Continue;
  sigset_t Mask{};

  SignalsForChild() {
    // Ignored before the terminal goes back to cooked mode and until it is raw
    // again, so a Ctrl-C meant for the child never ends tov.
    SetHandlers(KeyboardSignals, std::size(KeyboardSignals), SIG_IGN, Keyboard);
    FirstEndingSignal = 0;
    EndingSignals = 0;
    Continued = 0;
    SetHandlers(Ending.data(), Ending.size(), OnEndingSignal, EndingPrevious);
    SetHandlers(JobControlSignals, std::size(JobControlSignals), SIG_DFL, JobControl);
    const int child[] = {SIGCHLD}, cont[] = {SIGCONT};
    SetHandlers(child, 1, OnChildSignal, Child);
    SetHandlers(cont, 1, OnContinueSignal, Continue);
    // Handing the terminal's foreground over and taking it back is done from
    // outside the foreground group.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &Mask);
  }
  ~SignalsForChild() {
    const int child[] = {SIGCHLD}, cont[] = {SIGCONT};
    RestoreHandlers(cont, Continue);
    RestoreHandlers(child, Child);
    RestoreHandlers(JobControlSignals, JobControl);
    RestoreHandlers(KeyboardSignals, Keyboard);
    RestoreHandlers(Ending.data(), EndingPrevious);
    sigprocmask(SIG_SETMASK, &Mask, nullptr);
  }
  SignalsForChild(const SignalsForChild&) = delete;
  SignalsForChild& operator=(const SignalsForChild&) = delete;
};

}  // namespace

std::string RunChild(const std::string& program, const std::string& argument) {
  // An argument cannot carry a zero byte; cut there it would name someone else.
  if (argument.find('\0') != std::string::npos) return "the argument holds a zero byte";

  // A failed exec reports its errno through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::string failure = std::string("no pipe: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return failure;
  }
  WakeWrite = wake[1];

  ChildRun run;
  int forkError = 0;
  {
    SignalsForChild signals;
    terminal::Suspend();
    run.HandedOver = isatty(TerminalFd) == 1 && InForeground(getpgrp());
    run.Pid = fork();
    if (run.Pid == 0) {
      close(report[0]);
      ExecChild(program, argument, report[1], run.HandedOver);
    }
    forkError = errno;
    close(report[1]);
    if (run.Pid > 0) {
      // As the child does, so that neither order leaves a gap.
      setpgid(run.Pid, run.Pid);
      if (run.HandedOver) tcsetpgrp(TerminalFd, run.Pid);
      run.Report = report[0];
      WaitForChild(run, wake[0]);
      TakeForegroundBack(run);
    } else {
      close(report[0]);
    }
    if (run.Report >= 0) close(run.Report);
    terminal::Resume();
  }
  close(wake[0]);
  close(wake[1]);
  WakeWrite = -1;
  if (FirstEndingSignal != 0) raise(FirstEndingSignal);  // now tov's own handler ends it
  if (run.TerminalGone) raise(SIGHUP);
  if (run.Pid < 0) return std::string("cannot start a process: ") + std::strerror(forkError);
  if (run.ExecFailed) return ExecFailure(run.ExecError);
  return {};
}

}  // namespace platform

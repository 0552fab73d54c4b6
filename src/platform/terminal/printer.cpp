// LPT1: TOV_PRINTER names a file or device (appended to) or, after "|", a print
// command the sysop set up; unset, the file LPT1.PRN in the current directory.
// The bytes go out unchanged, and each print action is written out (or handed to
// its own run of the command) before Print returns.
//
// Nothing here blocks: descriptors are non-blocking and every wait is a poll
// beside the console, so Ctrl-C and the ending signals end tov at once, and a
// printer that takes nothing for PrinterTimeoutSeconds is given up.
#include "platform/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal.hpp"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* DefaultPrinterFile = "LPT1.PRN";
constexpr const char* TimedOut = "timed out";
constexpr std::size_t OutputKept = 160;  // of the command's own messages, for the failure text
constexpr const char* Elision = "...";
constexpr std::size_t ElisionSize = 3;
constexpr std::size_t PathStartKept = 4;  // at least, of a path shortened in its middle
// How often a FIFO without a reader is tried again, and how long a device that
// says it is ready but refuses every byte is left alone before the next try.
constexpr int RetryMs = 50;
// Once the command is past its input, how often its end is looked for when the
// kernel cannot tell (no pidfd).
constexpr int ExitCheckMs = 20;
// How long a print command that is being ended gets to go after SIGTERM, before SIGKILL.
constexpr auto EndGrace = std::chrono::milliseconds(500);

// The time a printer has left to take its next byte; each byte taken renews it.
struct Patience {
  SteadyClock::time_point Deadline =
      SteadyClock::now() + std::chrono::seconds(PrinterTimeoutSeconds);

  void Renew() { Deadline = SteadyClock::now() + std::chrono::seconds(PrinterTimeoutSeconds); }
  bool Over() const { return SteadyClock::now() >= Deadline; }
  int LeftMs() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
};

// The print command that is running, so that tov ending meanwhile ends it too.
pid_t RunningCommand = 0;

// A path shortened in its middle to at most room characters, its file name kept
// whole where it can be.
std::string ShortenedPath(const std::string& path, std::size_t room) {
  if (path.size() <= room) return path;
  if (room <= ElisionSize + 1) return Elision;
  const std::size_t keep = room - ElisionSize;
  std::size_t slash = path.find_last_of('/');
  std::size_t last = slash == std::string::npos ? path.size() : path.size() - slash;
  std::size_t head = keep / 2;
  if (last > keep - head)
    head = keep > last + PathStartKept ? keep - last : std::min(head, PathStartKept);
  return path.substr(0, head) + Elision + path.substr(path.size() - (keep - head));
}

// "what name: reason" in at most PrintFailureWidth characters: the name gives way,
// the reason stays whole.
std::string Failure(const std::string& what, const std::string& name, int error) {
  const std::string reason = std::string(": ") + std::strerror(error);
  const std::size_t fixed = what.size() + reason.size();
  const std::size_t room = fixed < PrintFailureWidth ? PrintFailureWidth - fixed : 0;
  return what + ShortenedPath(name, room) + reason;
}

// The command's own words after a fixed text, cut at their end to fit.
std::string WithDetail(const std::string& text, const std::string& detail) {
  if (detail.empty()) return text;
  std::string whole = text + ": " + detail;
  if (whole.size() <= PrintFailureWidth) return whole;
  if (text.size() + 2 + ElisionSize >= PrintFailureWidth) return text;
  return whole.substr(0, PrintFailureWidth - ElisionSize) + Elision;
}

int PlainPoll(pollfd* fds, int count, int timeoutMs) {
  return poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

int Wait(pollfd* fds, int count, int timeoutMs) {
  return terminal::PollBesideConsole(fds, count, timeoutMs);
}

bool IsFifo(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Opens the file or device without waiting: a FIFO whose reader is not there
// (ENXIO) is tried again until the patience ends. -1 with errno, or with
// timedOut set.
int OpenPrinter(const std::string& path, bool& timedOut) {
  Patience patience;
  for (;;) {
    int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error != EINTR && (error != ENXIO || !IsFifo(path))) {
      errno = error;
      return -1;
    }
    if (patience.Over()) {
      timedOut = true;
      return -1;
    }
    Wait(nullptr, 0, std::min(patience.LeftMs(), RetryMs));
  }
}

// Writes every byte, waiting for the printer to take more. Empty on success.
std::string WriteAll(int fd, std::string_view bytes, const std::string& path) {
  Patience patience;
  bool saidReady = false;  // the last wait said it would take more
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      patience.Renew();
      continue;
    }
    const int error = n == 0 ? EIO : errno;
    if (error != EAGAIN && error != EINTR) return Failure("cannot write to ", path, error);
    if (patience.Over()) return TimedOut;
    if (saidReady && error == EAGAIN) {
      // A device without a poll of its own always says ready: do not spin on it.
      Wait(nullptr, 0, std::min(patience.LeftMs(), RetryMs));
      saidReady = false;
    } else {
      pollfd ready{fd, POLLOUT, 0};
      Wait(&ready, 1, patience.LeftMs());
      saidReady = ready.revents != 0;
    }
  }
  return {};
}

std::string PrintToFile(const std::string& path, std::string_view bytes) {
  bool timedOut = false;
  int fd = OpenPrinter(path, timedOut);
  if (timedOut) return TimedOut;
  if (fd < 0) return Failure("cannot open ", path, errno);
  std::string failure = WriteAll(fd, bytes, path);
  if (close(fd) != 0 && failure.empty() && errno != EINTR)
    failure = Failure("cannot write to ", path, errno);
  return failure;
}

// The last line the command wrote, for the failure text.
std::string LastLine(std::string output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  std::size_t start = output.find_last_of('\n');
  return start == std::string::npos ? output : output.substr(start + 1);
}

// In the child: the printed bytes arrive on standard input, the command's own
// messages go back to tov, never onto the screen. Its own process group lets tov
// end the whole job, whatever it started.
[[noreturn]] void ExecPrintCommand(const std::string& command, int input, int output) {
  setpgid(0, 0);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  // What tov ignores or catches: an ignored one would stay ignored across exec.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The command line is the sysop's own setting (like a shell alias), so it is
  // run as a command line; nothing printed ever becomes part of it.
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Ends a print command's whole group: SIGTERM, a short grace, then SIGKILL.
void EndCommandGroup(pid_t leader) {
  terminal::EndProcessGroup(leader, EndGrace);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Where one run of the print command got to.
struct Job {
  pid_t Pid = 0;
  int Input = -1;   // the command's standard input
  int Output = -1;  // its standard output and error
  int Exit = -1;    // a pidfd: readable once the command has ended (-1: not offered)
  std::string Said;
  bool Fed = true;  // false once the command refused a byte
  bool Ended = false;
  int Status = 0;
};

void Feed(Job& job, std::string_view& bytes, Patience& patience) {
  ssize_t n = write(job.Input, bytes.data(), bytes.size());
  if (n > 0) {
    bytes.remove_prefix(static_cast<std::size_t>(n));
    patience.Renew();
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    job.Fed = false;  // EPIPE: it stopped reading
  }
  if (bytes.empty() || !job.Fed) {
    CloseFd(job.Input);
    patience.Renew();  // from here the command has that long to end
  }
}

enum class Heard { Some, Flood, End };

// Takes what the command has said, a few reads at most: Flood when it may have
// more, End at the end of its output.
Heard Listen(Job& job) {
  constexpr int ReadsAtOnce = 16;
  char buffer[4096];
  for (int i = 0; i < ReadsAtOnce; ++i) {
    ssize_t n = read(job.Output, buffer, sizeof buffer);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR) ? Heard::Some : Heard::End;
    job.Said.append(buffer, static_cast<std::size_t>(n));
    if (job.Said.size() > 4 * OutputKept) job.Said.erase(0, job.Said.size() - OutputKept);
  }
  return Heard::Flood;
}

// Feeds the bytes to the command while collecting what it says, so that neither
// side can block the other, until the command has ended. Both ends count: a
// command may close its output early and still read on. False when it timed out.
bool Exchange(Job& job, std::string_view bytes) {
  Patience patience;
  bool resting = false;  // a command that talks without end is heard only now and then
  if (bytes.empty()) CloseFd(job.Input);
  for (;;) {
    if (!job.Ended && waitpid(job.Pid, &job.Status, WNOHANG) == job.Pid) job.Ended = true;
    if (job.Ended) {
      if (job.Output >= 0) Listen(job);  // its last words, if still in the pipe
      if (!bytes.empty()) job.Fed = false;
      return true;
    }
    if (patience.Over()) return false;
    int timeout = patience.LeftMs();
    if ((job.Input < 0 && job.Exit < 0) || resting)
      timeout = std::min(timeout, resting ? RetryMs : ExitCheckMs);
    pollfd fds[3] = {{job.Input, POLLOUT, 0},
                     {resting ? -1 : job.Output, POLLIN, 0},
                     {job.Exit, POLLIN, 0}};  // -1 is left out by poll
    Wait(fds, 3, timeout);
    resting = false;
    if (job.Input >= 0 && fds[0].revents) Feed(job, bytes, patience);
    if (fds[1].fd >= 0 && fds[1].revents) {
      Heard heard = Listen(job);
      if (heard == Heard::End) CloseFd(job.Output);
      resting = heard == Heard::Flood;
    }
  }
}

std::string Outcome(const Job& job) {
  std::string detail = LastLine(job.Said);
  if (WIFSIGNALED(job.Status))
    return WithDetail("print command ended by signal " + std::to_string(WTERMSIG(job.Status)),
                      detail);
  if (WIFEXITED(job.Status) && WEXITSTATUS(job.Status) == 127)
    return WithDetail("print command not found", detail);
  if (WIFEXITED(job.Status) && WEXITSTATUS(job.Status) != 0)
    return WithDetail(
        "print command failed (exit code " + std::to_string(WEXITSTATUS(job.Status)) + ")", detail);
  if (!job.Fed) return WithDetail("print command did not take all the text", detail);
  return {};
}

std::string PrintToCommand(const std::string& command, std::string_view bytes) {
  if (command.find_first_not_of(' ') == std::string::npos)
    return "TOV_PRINTER has no command after |";
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::string failure = std::string("no pipe: ") + std::strerror(errno);
    close(in[0]);
    close(in[1]);
    return failure;
  }
  pid_t pid = fork();
  if (pid == 0) ExecPrintCommand(command, in[0], out[1]);
  int forkError = errno;
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return std::string("cannot start the print command: ") + std::strerror(forkError);
  }
  setpgid(pid, pid);  // as the child does, so that neither order leaves a gap
  RunningCommand = pid;

  Job job;
  job.Pid = pid;
  job.Input = in[1];
  job.Output = out[0];
  job.Exit = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (int fd : {job.Input, job.Output}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const bool ended = Exchange(job, bytes);
  CloseFd(job.Input);
  CloseFd(job.Output);
  CloseFd(job.Exit);
  if (!ended) EndCommandGroup(pid);
  RunningCommand = 0;
  return ended ? Outcome(job) : TimedOut;
}

}  // namespace

namespace terminal {

int (*PollBesideConsole)(pollfd* fds, int count, int timeoutMs) = PlainPoll;

void EndPrintCommand() noexcept {
  if (RunningCommand > 0) EndCommandGroup(RunningCommand);
  RunningCommand = 0;
}

}  // namespace terminal

std::string Print(std::string_view bytes) {
  // SIGPIPE would end tov when a print command stops reading; a failure text is enough.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  const char* setting = std::getenv("TOV_PRINTER");
  std::string target = setting != nullptr && *setting != '\0' ? setting : DefaultPrinterFile;
  std::string failure =
      target[0] == '|' ? PrintToCommand(target.substr(1), bytes) : PrintToFile(target, bytes);
  sigaction(SIGPIPE, &previous, nullptr);
  return failure;
}

}  // namespace platform

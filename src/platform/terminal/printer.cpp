// LPT1: TOV_PRINTER names a file or device (appended to) or, after "|", a print
// command the sysop set up; unset, the file LPT1.PRN in the current directory.
// The bytes go out unchanged, and each print action is written out (or handed to
// its own run of the command) before Print returns.
#include "platform/printer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* DefaultPrinterFile = "LPT1.PRN";
constexpr std::size_t OutputKept = 160;  // of the command's own messages, for the failure text
// The failure text goes into a message box after "Printer not ready: ", so a long
// path is named by its last part.
constexpr std::size_t NameShownWhole = 30;

std::string ShownName(const std::string& path) {
  if (path.size() <= NameShownWhole) return path;
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Reason(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string PrintToFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Reason("cannot open " + ShownName(path), errno);
  std::string failure;
  if (!WriteAll(fd, bytes)) failure = Reason("cannot write to " + ShownName(path), errno);
  if (close(fd) != 0 && failure.empty() && errno != EINTR)
    failure = Reason("cannot write to " + ShownName(path), errno);
  return failure;
}

// The last line the command wrote, for the failure text.
std::string LastLine(std::string output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  std::size_t start = output.find_last_of('\n');
  return start == std::string::npos ? output : output.substr(start + 1);
}

// In the child: the printed bytes arrive on standard input, the command's own
// messages go back to tov, never onto the screen.
[[noreturn]] void ExecPrintCommand(const std::string& command, int input, int output) {
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The command line is the sysop's own setting (like a shell alias), so it is
  // run as a command line; nothing printed ever becomes part of it.
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Feeds the bytes to the command while collecting what it says, so that neither
// side can block the other. False when the command did not take every byte.
bool Exchange(int input, int output, std::string_view bytes, std::string& said) {
  bool fed = true;
  fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
  if (bytes.empty()) {
    close(input);
    input = -1;
  }
  // Both ends count: a command may close its output early and still read on.
  while (input >= 0 || output >= 0) {
    pollfd fds[2] = {{input, POLLOUT, 0}, {output, POLLIN, 0}};  // -1 is left out by poll
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fed = false;
      break;
    }
    if (input >= 0 && fds[0].revents) {
      ssize_t n = write(input, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) fed = false;  // EPIPE: it stopped reading
      if (bytes.empty() || !fed) {
        close(input);
        input = -1;
      }
    }
    if (output >= 0 && fds[1].revents) {
      char buffer[512];
      ssize_t n = read(output, buffer, sizeof buffer);
      if (n > 0) {
        said.append(buffer, static_cast<std::size_t>(n));
        if (said.size() > 4 * OutputKept) said.erase(0, said.size() - OutputKept);
      } else if (n == 0 || errno != EINTR) {
        output = -1;  // the caller closes it
      }
    }
  }
  if (input >= 0) close(input);
  return fed && bytes.empty();
}

std::string PrintToCommand(const std::string& command, std::string_view bytes) {
  if (command.find_first_not_of(' ') == std::string::npos)
    return "TOV_PRINTER has no command after |";
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return Reason("no pipe", errno);
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::string failure = Reason("no pipe", errno);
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
    return Reason("cannot start the print command", forkError);
  }
  std::string said;
  bool fed = Exchange(in[1], out[0], bytes, said);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string detail = LastLine(said);
  if (!detail.empty()) detail = ": " + detail;
  if (WIFSIGNALED(status))
    return "print command ended by signal " + std::to_string(WTERMSIG(status)) + detail;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "print command not found" + detail;
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "print command failed (exit code " + std::to_string(WEXITSTATUS(status)) + ")" + detail;
  if (!fed) return "print command did not take all the text" + detail;
  return {};
}

}  // namespace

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

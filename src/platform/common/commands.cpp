// The lanes of tov watch: a thread a lane, each taking its queued runs in
// order. A run is posix_spawn of /bin/sh -c COMMAND (an execve of exactly
// those three words) in a process group of its own, every signal at its
// default and none blocked (tov ignores SIGPIPE, which a child would keep),
// its input written through a pipe while its end is awaited on a pidfd, so a
// command that never reads cannot hold its lane past the timeout.
#include "platform/commands.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto EndGrace = std::chrono::seconds(2);  // after SIGTERM, before SIGKILL
constexpr int LookMs = 20;                          // without a pidfd: how often to look
constexpr const char* Shell = "/bin/sh";

// A descriptor closed when it goes.
struct Descriptor {
  int Fd = -1;
  Descriptor() = default;
  explicit Descriptor(int fd) : Fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  void Close() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
  }
};

// tov's environment without the variables the run sets, then the run's own.
std::vector<std::string> EnvironmentOf(const CommandRun& run) {
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced =
        std::any_of(run.Environment.begin(), run.Environment.end(), [&](const auto& variable) {
          return text.size() > variable.first.size() && text.starts_with(variable.first) &&
                 text[variable.first.size()] == '=';
        });
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [name, value] : run.Environment) variables.push_back(name + "=" + value);
  return variables;
}

// Whether the child has ended, leaving it a zombie so its process group
// cannot be taken by another before it is ended.
bool Ended(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Waits until the child ends, its input written meanwhile; false when the
// deadline came first.
bool AwaitEnd(pid_t child, int pidFd, Descriptor& input, std::string_view bytes,
              Clock::time_point deadline) {
  std::size_t written = 0;
  for (;;) {
    if (Ended(child)) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready[2] = {{pidFd, POLLIN, 0}, {input.Fd, POLLOUT, 0}};
    const int wait = pidFd >= 0 ? static_cast<int>(std::min<long long>(left, 1000))
                                : static_cast<int>(std::min<long long>(left, LookMs));
    // A negative descriptor is left out by poll: no pidfd, or the input done.
    if (poll(ready, 2, wait) < 0 && errno != EINTR) poll(nullptr, 0, LookMs);
    if (input.Fd >= 0 && (ready[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = write(input.Fd, bytes.data() + written, bytes.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // All of it written, or a command that closed its input: end of input.
      if (written == bytes.size() || (put < 0 && errno != EAGAIN && errno != EINTR)) input.Close();
    }
  }
}

void EndGroup(pid_t child, int pidFd) {
  kill(-child, SIGTERM);
  kill(-child, SIGCONT);  // a stopped one must run to die
  const auto until = Clock::now() + EndGrace;
  while (!Ended(child) && Clock::now() < until) {
    pollfd ready{pidFd, POLLIN, 0};
    poll(&ready, pidFd >= 0 ? 1 : 0, LookMs);
  }
  kill(-child, SIGKILL);
}

CommandEnd RunOnce(const std::string& command, std::chrono::milliseconds timeout,
                   const CommandRun& run) {
  CommandEnd end;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    end.Started = false;
    end.Reason = std::strerror(errno);
    return end;
  }
  Descriptor reading(ends[0]), input(ends[1]);
  fcntl(input.Fd, F_SETFL, fcntl(input.Fd, F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, reading.Fd, STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string shell = Shell, dashC = "-c", line = command;
  char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
  std::vector<std::string> variables = EnvironmentOf(run);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t child = -1;
  const int failed = posix_spawn(&child, Shell, &actions, &attributes, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  reading.Close();
  if (failed != 0) {
    end.Started = false;
    end.Reason = std::strerror(failed);
    return end;
  }
  const Descriptor pidFd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  if (!AwaitEnd(child, pidFd.Fd, input, run.Input, Clock::now() + timeout)) {
    end.TimedOut = true;
    EndGroup(child, pidFd.Fd);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.Signal = WTERMSIG(status);
  return end;
}

struct Lane {
  std::deque<CommandRun> Waiting;
  std::thread Worker;
};

}  // namespace

struct CommandLanes::State {
  std::string Command;
  std::size_t Bound = 0;
  std::chrono::milliseconds Timeout{};
  std::function<void(const CommandEnd&)> EndedBadly;
  std::mutex Lock;
  std::condition_variable Work;
  bool Ending = false;
  std::size_t Dropped = 0;
  std::vector<Lane> Lanes;

  void Serve(std::size_t number) {
    Lane& lane = Lanes[number];
    for (;;) {
      CommandRun run;
      {
        std::unique_lock<std::mutex> hold(Lock);
        Work.wait(hold, [&] { return Ending || !lane.Waiting.empty(); });
        if (Ending) {
          Dropped += lane.Waiting.size();
          lane.Waiting.clear();
          return;
        }
        run = std::move(lane.Waiting.front());
        lane.Waiting.pop_front();
      }
      CommandEnd end = RunOnce(Command, Timeout, run);
      end.Lane = number;
      if (!end.Started || end.TimedOut || end.ExitCode != 0 || end.Signal != 0) EndedBadly(end);
    }
  }
};

CommandLanes::CommandLanes(std::string command, std::size_t lanes, std::size_t bound,
                           std::chrono::milliseconds timeout,
                           std::function<void(const CommandEnd&)> ended)
    : Lanes(std::make_unique<State>()) {
  Lanes->Command = std::move(command);
  Lanes->Bound = bound;
  Lanes->Timeout = timeout;
  Lanes->EndedBadly = std::move(ended);
  Lanes->Lanes.resize(lanes);
  // The stop signals go to the thread that follows the BBS, whose wait they
  // end; the lanes' threads are made with them blocked.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  for (std::size_t i = 0; i < lanes; ++i)
    Lanes->Lanes[i].Worker = std::thread([state = Lanes.get(), i] { state->Serve(i); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CommandLanes::~CommandLanes() {
  Finish();
}

bool CommandLanes::Queue(std::size_t lane, CommandRun run) {
  {
    std::lock_guard<std::mutex> hold(Lanes->Lock);
    std::deque<CommandRun>& waiting = Lanes->Lanes.at(lane).Waiting;
    if (Lanes->Ending || waiting.size() >= Lanes->Bound) return false;
    waiting.push_back(std::move(run));
  }
  Lanes->Work.notify_all();
  return true;
}

std::size_t CommandLanes::Finish() {
  {
    std::lock_guard<std::mutex> hold(Lanes->Lock);
    Lanes->Ending = true;
  }
  Lanes->Work.notify_all();
  for (Lane& lane : Lanes->Lanes)
    if (lane.Worker.joinable()) lane.Worker.join();
  std::lock_guard<std::mutex> hold(Lanes->Lock);
  const std::size_t dropped = Lanes->Dropped;
  Lanes->Dropped = 0;
  return dropped;
}

void OpenClosedStandardOutput() {
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  const int nothing = open("/dev/null", O_WRONLY);
  if (nothing < 0 || nothing == STDOUT_FILENO) return;
  dup2(nothing, STDOUT_FILENO);
  close(nothing);
}

}  // namespace platform

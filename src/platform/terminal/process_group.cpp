// Ending a child's whole process group: the print command's and the user
// editor's, with whatever each of them started.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/terminal.hpp"

namespace platform::terminal {
namespace {

constexpr int LookMs = 10;  // how often the leader's end is looked for during the grace

bool LeaderGone(pid_t leader) {
  siginfo_t info{};
  // WNOWAIT leaves it a zombie, so its group id cannot be taken by another
  // process before the group has been killed.
  return waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == leader;
}

}  // namespace

void EndProcessGroup(pid_t leader, std::chrono::milliseconds grace) noexcept {
  kill(-leader, SIGTERM);
  kill(-leader, SIGCONT);  // a stopped one must run to die
  const auto until = std::chrono::steady_clock::now() + grace;
  while (!LeaderGone(leader) && std::chrono::steady_clock::now() < until) poll(nullptr, 0, LookMs);
  kill(-leader, SIGKILL);
  int status = 0;
  while (waitpid(leader, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform::terminal

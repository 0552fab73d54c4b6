// The wait of a following report: poll on one inotify descriptor and on
// standard output (for its hang-up or error only) with a timeout of a second,
// so an idle follower wakes once a second and costs next to nothing, a line the
// BBS appends is seen as soon as the kernel tells, and a reader that closes
// the pipe is seen even when nothing is written.
#include "platform/follow.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

constexpr int LookIntervalMs = 1000;
constexpr std::uint32_t EventMask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB;

volatile sig_atomic_t Stop = 0;
int Events = -1;

void OnStop(int) {
  Stop = 1;
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// As the screens' follow: the fallback forced for the tests of the once-a-second look.
bool FallbackForced() {
  const char* value = std::getenv("TOV_TEST_WATCH_FALLBACK");
  return value != nullptr && *value != '\0';
}

}  // namespace

void HandleStops() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  // A write blocked on a full pipe goes on after a stop, so the document the
  // report closes is whole; poll is never restarted, so the wait still ends.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void StartFollowing(const std::vector<std::string>& files) {
  HandleStops();
  if (!FallbackForced()) Events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Events >= 0 && Events <= STDERR_FILENO) {
    // Standard output (or another of the three) was closed: the watch must not
    // take its number, or the report would write into it and poll it.
    const int moved = fcntl(Events, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(Events);
    Events = moved;
  }
  if (Events < 0) return;
  for (const std::string& file : files)
    inotify_add_watch(Events, DirectoryOf(file).c_str(), EventMask);
}

OutputState WaitForChange() {
  // No events asked of standard output: poll tells its POLLERR, POLLHUP and
  // POLLNVAL always, and a writable output must not end the wait at once.
  pollfd descriptors[2] = {{STDOUT_FILENO, 0, 0}, {Events, POLLIN, 0}};
  if (Stop) return OutputState::Open;
  const int ready = poll(descriptors, Events >= 0 ? 2 : 1, LookIntervalMs);
  if (ready <= 0) return OutputState::Open;
  if (descriptors[0].revents & POLLNVAL) return OutputState::Closed;
  if (descriptors[0].revents & (POLLERR | POLLHUP)) return OutputState::ReaderGone;
  if (Events < 0 || !(descriptors[1].revents & POLLIN)) return OutputState::Open;
  alignas(inotify_event) char buffer[16 * 1024];
  while (read(Events, buffer, sizeof buffer) > 0) {
  }
  return OutputState::Open;
}

bool StopAsked() noexcept {
  return Stop != 0;
}

void EndFollowing() noexcept {
  if (Events >= 0) close(Events);
  Events = -1;
}

}  // namespace platform

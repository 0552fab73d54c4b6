// The wait of a following report: poll on one inotify descriptor with a
// timeout of a second, so an idle follower wakes once a second and costs next
// to nothing, and a line the BBS appends is seen as soon as the kernel tells.
#include "platform/follow.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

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

void StartFollowing(const std::vector<std::string>& files) {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  if (!FallbackForced()) Events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Events < 0) return;
  for (const std::string& file : files)
    inotify_add_watch(Events, DirectoryOf(file).c_str(), EventMask);
}

void WaitForChange() {
  if (Stop) return;
  pollfd descriptor{Events, POLLIN, 0};
  const int ready = poll(&descriptor, Events >= 0 ? 1 : 0, LookIntervalMs);
  if (ready <= 0 || Events < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  while (read(Events, buffer, sizeof buffer) > 0) {
  }
}

bool StopAsked() noexcept {
  return Stop != 0;
}

void EndFollowing() noexcept {
  if (Events >= 0) close(Events);
  Events = -1;
}

}  // namespace platform

// The web server's system calls: inotify for the watch, stat for the token
// file, setrlimit for its connections.
#include "platform/server.hpp"

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Linux calls for the server that never end the program on failure. A directory watch is an
// inotify descriptor, opened once, drained after events and closed at the end, with -1 meaning no
// watch in all three calls. The file check answers in words, empty when it finds no problem, and
// the limit call gives up silently.
constexpr std::uint32_t EventMask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB;

// As the other follows: the fallback forced for the tests of the once-a-second look.
bool FallbackForced() {
  const char* value = std::getenv("TOV_TEST_WATCH_FALLBACK");
  return value != nullptr && *value != '\0';
}

}  // namespace

int OpenDirectoryWatch(const std::vector<std::string>& directories) {
  if (FallbackForced()) return -1;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return -1;
  // A directory that cannot be added is passed over, so the watch may cover fewer than were asked
  // for.
  for (const std::string& directory : directories)
    inotify_add_watch(watch, directory.empty() ? "." : directory.c_str(), EventMask);
  return watch;
}

void DrainDirectoryWatch(int watch) noexcept {
  if (watch < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  // The descriptor is non-blocking, so read fails once the queue is empty, which ends the loop.
  while (read(watch, buffer, sizeof buffer) > 0) {
  }
}

void CloseDirectoryWatch(int watch) noexcept {
  if (watch >= 0) close(watch);
}

std::string PrivateFileProblem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  // Mode 0640 leaves 040 here and is refused; 0600 leaves 0.
  if ((status.st_mode & 077) != 0) return "others may read or write it (make it mode 0600)";
  return "";
}

void RaiseOpenFileLimit(long wanted) noexcept {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t target = static_cast<rlim_t>(wanted);
  if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) target = limit.rlim_max;
  // Only ever raises: soft 1024, hard 4096 and wanted 10000 give 4096.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    limit.rlim_cur = target;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace platform

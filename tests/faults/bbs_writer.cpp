// Plays the BBS writing SLCALLER.BBS while tov deletes a caller from it (or the
// user editor appending to MOX.SEC while tov removes a name), for the race tests.
// One action, at a moment the test chooses:
//   bbs_writer append  FILE DATA SIGNAL [lock]   appends DATA in one write
//   bbs_writer rewrite FILE DATA SIGNAL [lock]   empties FILE and writes DATA
//   bbs_writer overwrite FILE DATA SIGNAL [lock] writes DATA from the start, then
//                                                cuts FILE after it (never empty)
//   bbs_writer shrink  FILE SIZE SIGNAL [lock]   cuts FILE to SIZE bytes
// It waits until the file SIGNAL exists (the fault library makes it at the chosen
// call of tov), acts, and then makes SIGNAL.done so that tov goes on. With "lock"
// it first takes a POSIX write lock on the whole file and waits for it, as a BBS
// does that locks its records.
// With SIGNAL "-" it acts as soon as FILE changes size or time stamp, however
// soon, without the fault library: natural timing.
// Exit codes: 0 done, 2 usage, 3 no signal within ten seconds, 4 a file error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto SignalTimeout = std::chrono::seconds(10);

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForSignal(const std::string& signal) {
  auto until = std::chrono::steady_clock::now() + SignalTimeout;
  while (!Exists(signal)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Spins until the file's size or modification time differs from what it was.
bool WaitForChange(const std::string& file) {
  struct stat before {};
  if (stat(file.c_str(), &before) != 0) return false;
  auto until = std::chrono::steady_clock::now() + SignalTimeout;
  for (;;) {
    struct stat now {};
    if (stat(file.c_str(), &now) != 0) return false;
    if (now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
      return true;
    if (std::chrono::steady_clock::now() > until) return false;
  }
}

bool WriteAll(int fd, const std::vector<char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool LockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLKW, &lock) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(
        stderr, "usage: bbs_writer append|rewrite|overwrite|shrink FILE DATA|SIZE SIGNAL [lock]\n");
    return 2;
  }
  const std::string action = argv[1], file = argv[2], argument = argv[3], signal = argv[4];
  const bool lock = argc > 5 && std::strcmp(argv[5], "lock") == 0;
  std::vector<char> data;
  if (action != "shrink") data = ReadAll(argument);

  if (signal == "-" ? !WaitForChange(file) : !WaitForSignal(signal)) return 3;
  int flags = action == "append" ? O_WRONLY | O_APPEND : O_WRONLY;
  int fd = open(file.c_str(), flags);
  if (fd < 0) return 4;
  bool ok = !lock || LockWhole(fd);
  if (ok && action == "append") ok = WriteAll(fd, data);
  if (ok && action == "rewrite") ok = ftruncate(fd, 0) == 0 && WriteAll(fd, data);
  if (ok && action == "overwrite")
    ok = WriteAll(fd, data) && ftruncate(fd, static_cast<off_t>(data.size())) == 0;
  if (ok && action == "shrink") ok = ftruncate(fd, std::atoll(argument.c_str())) == 0;
  close(fd);
  if (signal != "-") {
    std::ofstream done(signal + ".done");
  }
  return ok ? 0 : 4;
}

// A preloaded library that makes one file operation of the program under test
// fail, so the end-to-end tests can show what tov does on a failing disk.
//   TOV_FAULT_OP    open, read, shortread, write, diskfull, truncate, rename, delete, close,
//                   chmod, sync (a write at a position counts as a write)
//   TOV_FAULT_PATH  only files whose path contains this text (empty: every file)
//   TOV_FAULT_NTH   the n-th matching call fails (default 1); later calls succeed
//   TOV_FAULT_OPEN  watch only the descriptor of the n-th matching open (default:
//                   every matching open)
// The operation "append" fails nothing: after the n-th matching write it appends
// the bytes of the file TOV_FAULT_APPEND to the written file, as the BBS does
// when a caller logs off at that moment.
// The operation "pause" fails nothing either: at the n-th matching call named by
// TOV_FAULT_AT (write: just after it; read, truncate or rename: just before it) it
// creates the file TOV_FAULT_SIGNAL and waits until TOV_FAULT_SIGNAL.done exists,
// at most TOV_FAULT_WAIT_MS milliseconds (default 5000). A writer program that
// plays the BBS waits for the signal, does its work and signals back, so it acts
// at exactly that moment.
// Linked into a test program instead of preloaded, the same faults are set from
// within by tov_fault_set, and tov_fault_hand_over runs a function of the test
// at such a moment instead of a writer program (faults/fault_inject.hpp);
// tov_fault_before_read runs the test's own action at the n-th matching read.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

struct Fault {
  std::string Op;
  std::string Path;
  int Nth = 1;
  int Seen = 0;
  int OnlyOpen = 0;  // the n-th matching open, 0 for all
  int Opens = 0;     // matching opens so far
  std::string At;    // the call a pause waits at
  int AtSeen = 0;
  std::set<int> Fds;           // descriptors of matching files
  bool DiskFull = false;       // a diskfull fault has struck: see FaultyWrite
  off_t FullAt = -1;           // where the write it struck was refused
  void (*Action)() = nullptr;  // run before the n-th matching read (operation "action")
};

// A function of the test run at each call of one kind on a file whose path
// holds the text, at the moments a pause would stop.
struct HandOver {
  std::string At, Path;
  void (*Act)(void* context, int nth) = nullptr;
  void* Context = nullptr;
  int Seen = 0;
  std::set<int> Fds;
};

std::vector<HandOver>& HandOvers() {
  static std::vector<HandOver> handOvers;
  return handOvers;
}

// While a hand-over runs, its own file calls are the other program's: none of
// them is watched, counted or failed.
bool Acting = false;

void HandOverAt(const char* call, int fd, const char* path = nullptr) {
  if (Acting) return;
  for (HandOver& h : HandOvers()) {
    bool matching = path ? std::strstr(path, h.Path.c_str()) != nullptr : h.Fds.count(fd) > 0;
    if (h.At != call || !matching) continue;
    Acting = true;
    h.Act(h.Context, ++h.Seen);
    Acting = false;
  }
}

Fault& Config() {
  static Fault fault = [] {
    Fault f;
    if (const char* op = std::getenv("TOV_FAULT_OP")) f.Op = op;
    if (const char* path = std::getenv("TOV_FAULT_PATH")) f.Path = path;
    if (const char* nth = std::getenv("TOV_FAULT_NTH")) f.Nth = std::atoi(nth);
    if (const char* open = std::getenv("TOV_FAULT_OPEN")) f.OnlyOpen = std::atoi(open);
    if (const char* at = std::getenv("TOV_FAULT_AT")) f.At = at;
    return f;
  }();
  return fault;
}

bool Matches(const char* path) {
  const Fault& f = Config();
  return path && !Acting && !f.Op.empty() && std::strstr(path, f.Path.c_str()) != nullptr &&
         std::strstr(path, "terminfo") == nullptr;
}

// True when this matching call is the one that fails.
bool Strike(const char* op) {
  Fault& f = Config();
  if (f.Op != op) return false;
  return ++f.Seen == f.Nth;
}

template <typename T>
T Next(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// Another process's append: its own descriptor, at the end of the file.
void AppendFromOutside(int fd) {
  const char* source = std::getenv("TOV_FAULT_APPEND");
  if (!source) return;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  static auto realRead = Next<ssize_t (*)(int, void*, size_t)>("read");
  static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static auto realClose = Next<int (*)(int)>("close");
  int in = realOpen(source, O_RDONLY);
  int out = realOpen(path, O_WRONLY | O_APPEND);
  char bytes[4096];
  ssize_t n = in >= 0 ? realRead(in, bytes, sizeof bytes) : -1;
  if (n > 0 && out >= 0) realWrite(out, bytes, static_cast<size_t>(n));
  if (in >= 0) realClose(in);
  if (out >= 0) realClose(out);
}

// The test's action, at the n-th matching read.
void ActBeforeRead() {
  Fault& f = Config();
  if (f.Action && Strike("action")) f.Action();
}

bool Exists(const std::string& path) {
  static auto realAccess = Next<int (*)(const char*, int)>("access");
  return realAccess(path.c_str(), F_OK) == 0;
}

// Hands over to the writer program at the n-th call of the kind TOV_FAULT_AT.
void PauseAt(const char* call) {
  Fault& f = Config();
  if (f.Op != "pause" || f.At != call || ++f.AtSeen != f.Nth) return;
  const char* signal = std::getenv("TOV_FAULT_SIGNAL");
  if (!signal) return;
  int waitMs = 5000;
  if (const char* wait = std::getenv("TOV_FAULT_WAIT_MS")) waitMs = std::atoi(wait);
  static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
  static auto realClose = Next<int (*)(int)>("close");
  int made = realOpen(signal, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (made >= 0) realClose(made);
  const std::string done = std::string(signal) + ".done";
  for (int waited = 0; waited < waitMs && !Exists(done); ++waited) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// The faults of a write, at the file position or at the one given (-1: the
// file position). A full disk refuses the rest of the write it struck and every
// write that would make a file longer; a write over bytes a file has elsewhere
// still takes place, as on a real one (an undo writing old bytes back).
template <typename Real>
ssize_t FaultyWrite(int fd, const void* buffer, size_t size, off_t at, Real real) {
  if (!Config().Fds.count(fd)) {
    ssize_t written = real(buffer, size);
    HandOverAt("write", fd);
    return written;
  }
  if (Strike("write")) {
    errno = EIO;
    return -1;
  }
  bool& full = Config().DiskFull;
  static auto realSeek = Next<off_t (*)(int, off_t, int)>("lseek");
  const off_t from = at >= 0 ? at : realSeek(fd, 0, SEEK_CUR);
  if (full) {
    struct stat info {};
    if (from == Config().FullAt || fstat(fd, &info) != 0 ||
        from + static_cast<off_t>(size) > info.st_size) {
      errno = ENOSPC;
      return -1;
    }
  }
  if (Strike("diskfull")) {
    full = true;
    Config().FullAt = from + static_cast<off_t>(size / 2);
    if (size > 1) return real(buffer, size / 2);
    errno = ENOSPC;
    return -1;
  }
  ssize_t written = real(buffer, size);
  HandOverAt("write", fd);
  if (Config().Op == "append" && ++Config().Seen == Config().Nth) AppendFromOutside(fd);
  if (Config().Op == "pause") PauseAt("write");
  return written;
}

}  // namespace

extern "C" {

void tov_fault_set(const char* op, const char* path, int nth) {
  Fault& f = Config();
  f = Fault{};
  f.Op = op ? op : "";
  f.Path = path ? path : "";
  f.Nth = nth;
  HandOvers().clear();
}

void tov_fault_hand_over(const char* at, const char* path, void (*act)(void*, int), void* context) {
  HandOver h;
  h.At = at;
  h.Path = path;
  h.Act = act;
  h.Context = context;
  HandOvers().push_back(h);
}

void tov_fault_before_read(const char* path, int nth, void (*action)()) {
  tov_fault_set("action", path, nth);
  Config().Action = action;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  bool matching = Matches(path);
  if (matching && Strike("open")) {
    errno = EACCES;
    return -1;
  }
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  int fd = real(path, flags, mode);
  if (fd >= 0 && !Acting)
    for (HandOver& h : HandOvers())
      if (std::strstr(path, h.Path.c_str())) h.Fds.insert(fd);
  if (fd >= 0 && matching) {
    Fault& f = Config();
    ++f.Opens;
    if (f.OnlyOpen == 0 || f.Opens == f.OnlyOpen) f.Fds.insert(fd);
  }
  return fd;
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return open(path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  HandOverAt("read", fd);
  if (Config().Fds.count(fd)) {
    PauseAt("read");
    ActBeforeRead();
    if (Strike("read")) {
      errno = EIO;
      return -1;
    }
    if (Config().Op == "shortread" && size > 1 && ++Config().Seen == Config().Nth) {
      ssize_t n = real(fd, buffer, size / 2);
      if (n > 0) lseek(fd, 0, SEEK_END);  // the rest is gone, as on a truncated medium
      return n;
    }
  }
  return real(fd, buffer, size);
}

// Reads at a position: the same faults as read, but for the short read.
ssize_t pread(int fd, void* buffer, size_t size, off_t position) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  HandOverAt("read", fd);
  if (Config().Fds.count(fd)) {
    PauseAt("read");
    ActBeforeRead();
    if (Strike("read")) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, buffer, size, position);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t position) {
  return pread(fd, buffer, size, position);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return FaultyWrite(fd, buffer, size, -1,
                     [&](const void* bytes, size_t n) { return real(fd, bytes, n); });
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t position) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return FaultyWrite(fd, buffer, size, position,
                     [&](const void* bytes, size_t n) { return real(fd, bytes, n, position); });
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t position) {
  return pwrite(fd, buffer, size, position);
}

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  if (Config().Fds.count(fd) && Strike("sync")) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  HandOverAt("truncate", fd);
  if (Config().Fds.count(fd)) {
    PauseAt("truncate");
    if (Strike("truncate")) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) {
  return ftruncate(fd, length);
}

int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if ((Matches(from) || Matches(to)) && Strike("rename")) {
    errno = EACCES;
    return -1;
  }
  return real(from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if ((Matches(from) || Matches(to)) && Strike("rename")) {
    errno = EACCES;
    return -1;
  }
  return real(fromDir, from, toDir, to, flags);
}

// A seek only hands over (after it), so a test can see what stands between
// two other calls.
off_t lseek(int fd, off_t offset, int whence) {
  static auto real = Next<off_t (*)(int, off_t, int)>("lseek");
  off_t at = real(fd, offset, whence);
  HandOverAt("seek", fd);
  return at;
}

off_t lseek64(int fd, off_t offset, int whence) {
  return lseek(fd, offset, whence);
}

// A rename that replaces the target; a pause or a hand-over stops just before it.
int rename(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("rename");
  if (Matches(from) || Matches(to)) {
    PauseAt("rename");
    if (Strike("rename")) {
      errno = EACCES;
      return -1;
    }
  }
  HandOverAt("rename", -1, to);
  return real(from, to);
}

int unlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  if (Matches(path) && Strike("delete")) {
    errno = EACCES;
    return -1;
  }
  return real(path);
}

int fchmod(int fd, mode_t mode) {
  static auto real = Next<int (*)(int, mode_t)>("fchmod");
  if (Config().Fds.count(fd) && Strike("chmod")) {
    errno = EPERM;
    return -1;
  }
  return real(fd, mode);
}

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  bool matching = Config().Fds.erase(fd) > 0;
  if (!Acting)
    for (HandOver& h : HandOvers()) h.Fds.erase(fd);
  int result = real(fd);
  if (matching && Strike("close")) {
    errno = EIO;
    return -1;
  }
  return result;
}

}  // extern "C"

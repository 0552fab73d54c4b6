// A preloaded library that makes one file operation of the program under test
// fail, so the end-to-end tests can show what tov does on a failing disk.
//   TOV_FAULT_OP    open, read, shortread, write, diskfull, truncate, rename, delete, close
//   TOV_FAULT_PATH  only files whose path contains this text (empty: every file)
//   TOV_FAULT_NTH   the n-th matching call fails (default 1); later calls succeed
// The operation "append" fails nothing: after the n-th matching write it appends
// the bytes of the file TOV_FAULT_APPEND to the written file, as the BBS does
// when a caller logs off at that moment.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

struct Fault {
  std::string Op;
  std::string Path;
  int Nth = 1;
  int Seen = 0;
  std::set<int> Fds;  // descriptors of matching files
};

Fault& Config() {
  static Fault fault = [] {
    Fault f;
    if (const char* op = std::getenv("TOV_FAULT_OP")) f.Op = op;
    if (const char* path = std::getenv("TOV_FAULT_PATH")) f.Path = path;
    if (const char* nth = std::getenv("TOV_FAULT_NTH")) f.Nth = std::atoi(nth);
    return f;
  }();
  return fault;
}

bool Matches(const char* path) {
  const Fault& f = Config();
  return path && !f.Op.empty() && std::strstr(path, f.Path.c_str()) != nullptr &&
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

}  // namespace

extern "C" {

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
  if (fd >= 0 && matching) Config().Fds.insert(fd);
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
  if (Config().Fds.count(fd)) {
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

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Config().Fds.count(fd)) {
    if (Strike("write")) {
      errno = EIO;
      return -1;
    }
    // A full disk takes part of the write, then refuses the rest.
    static bool full = false;
    if (full) {
      errno = ENOSPC;
      return -1;
    }
    if (Strike("diskfull")) {
      full = true;
      if (size > 1) return real(fd, buffer, size / 2);
      errno = ENOSPC;
      return -1;
    }
    if (Strike("append")) {
      ssize_t written = real(fd, buffer, size);
      AppendFromOutside(fd);
      return written;
    }
  }
  return real(fd, buffer, size);
}

int ftruncate(int fd, off_t length) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  if (Config().Fds.count(fd) && Strike("truncate")) {
    errno = EIO;
    return -1;
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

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

int unlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  if (Matches(path) && Strike("delete")) {
    errno = EACCES;
    return -1;
  }
  return real(path);
}

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  bool matching = Config().Fds.erase(fd) > 0;
  int result = real(fd);
  if (matching && Strike("close")) {
    errno = EIO;
    return -1;
  }
  return result;
}

}  // extern "C"

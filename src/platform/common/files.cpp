// Files on Linux, with the DOS behaviour the program expects: error numbers,
// drive letters, names that match without regard to case, rename that never
// replaces.
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <vector>

#include "platform/console_hooks.hpp"

namespace platform {
namespace {

int DosError(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return PathNotFound;  // as DOS answers a path it cannot take
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
      return AccessDenied;
    case EBADF:
      return FileNotOpen;
    case EINVAL:
      return InvalidArgument;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return DiskWriteError;
    default:
      return writing ? DiskWriteError : DiskReadError;
  }
}

// The DOS error number of a failed system call, with its reason.
int Failure(int error, bool writing, std::string& reason) {
  reason = std::strerror(error);
  return DosError(error, writing);
}

[[noreturn]] void Fail(int error, bool writing, const char* what, const std::string& file) {
  RuntimeError(DosError(error, writing), what, file, std::strerror(error));
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The first entry of the directory whose name equals the wanted one but for
// case and that the test accepts (every entry when there is no test).
std::string MatchInDirectory(const std::string& directory, const std::string& wanted,
                             const std::function<bool(const std::string&)>& accept = {}) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, wanted.c_str()) == 0 && (!accept || accept(entry->d_name))) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Undo steps of the rewrites in progress, oldest first.
std::vector<std::function<void()>>& UndoSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}

std::vector<std::string>& ExitNotes() {
  static std::vector<std::string> notes;
  return notes;
}

// Without a console there is no terminal to give back and no break to see; the
// exit notes still go to standard error.
void RestoreNothing() noexcept {}

void EndProcess(int code) {
  std::fputs(TakeExitNotes().c_str(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

void CheckNoBreak() {}

constexpr long PauseNapMs = 10;

// Naps of a few milliseconds, so that Ctrl-Break is seen as soon as in a long read.
void SleepLookingForBreak(int milliseconds) {
  for (long left = milliseconds; left > 0; left -= PauseNapMs) {
    CheckBreakWhileBusy();
    struct timespec nap {
      0, std::min(left, PauseNapMs) * 1'000'000
    };
    nanosleep(&nap, nullptr);
  }
  CheckBreakWhileBusy();
}

constinit ConsoleHooks Hooks{RestoreNothing, EndProcess, CheckNoBreak};
// The pause before a file being rewritten is read again (a backend's or a test's
// may take its place).
using PauseCall = void (*)(int milliseconds);
constinit PauseCall ReadAgainPause = SleepLookingForBreak;

// The length of the well-formed UTF-8 sequence at `at` that is no C1 control
// (U+0080..U+009F, which terminals obey like ESC sequences); 0 when there is none.
std::size_t PrintableUtf8Length(const std::string& text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code <= 0x9F ? 0 : length;
}

// The kind of a file that is not a regular one, from its mode.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a directory";
  return "not a regular file";
}

// What is refused is noted for standard error: a data file that seems to be
// missing while something stands in its place needs saying.
int RefuseIrregular(const std::string& name, mode_t mode, std::string& reason) {
  reason = "it is " + KindOf(mode) + ", not a regular file";
  NoteAtExit("tov: " + name + " is " + KindOf(mode) + ", not a regular file; tov did not open it");
  return AccessDenied;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A write refused because the name is a symbolic link; nothing is noted for the
// end, the screens say it at once.
int RefuseLink(std::string& reason) {
  reason = "it is a symbolic link";
  return AccessDenied;
}

// Opens a regular file: 0, or a DOS error number and the reason for an error
// line. Nothing else is opened, and never so that the call could wait: a FIFO
// waits for a writer in open() and a device can be read without end, both deaf
// to Ctrl-Break. The look before the open keeps devices from being opened at all;
// the one after it catches a file swapped meanwhile.
int OpenRegularFile(const std::string& name, OpenMode mode, File& file, std::string& reason) {
  file = File{-1, name};
  reason = "file not found";
  if (name.empty()) return FileNotFound;
  reason = "the drive is not mapped";
  if (DriveOf(name)) return PathNotFound;
  const bool writing = mode == OpenMode::Create || mode == OpenMode::Append;
  // A write never goes through a link: the pre-open look sees the link itself,
  // and the open refuses one put there meanwhile.
  const bool forWrite = mode != OpenMode::ReadOnly;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (forWrite ? O_NOFOLLOW : 0);
  switch (mode) {
    case OpenMode::Record:
      flags |= O_RDWR;
      break;
    case OpenMode::ReadOnly:
      flags |= O_RDONLY;
      break;
    case OpenMode::Create:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case OpenMode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  std::string path = ResolveName(name);
  struct stat info;
  const int looked = forWrite ? lstat(path.c_str(), &info) : stat(path.c_str(), &info);
  if (looked == 0 && forWrite && S_ISLNK(info.st_mode)) return RefuseLink(reason);
  if (looked == 0 && !S_ISREG(info.st_mode)) return RefuseIrregular(name, info.st_mode, reason);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int error = errno;
    if (forWrite && (error == ELOOP || error == EMLINK || (error == EEXIST && IsLink(path))))
      return RefuseLink(reason);
    reason = error == ENOENT ? "file not found" : std::strerror(error);
    // A loop of symbolic links leads to no file: for reading, one that is not there.
    if (error == ELOOP && mode == OpenMode::ReadOnly) return FileNotFound;
    return DosError(error, writing);
  }
  if (fstat(fd, &info) != 0) {
    int error = errno;
    reason = std::strerror(error);
    ::close(fd);
    return DosError(error, writing);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return RefuseIrregular(name, info.st_mode, reason);
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    reason = std::strerror(error);
    ::close(fd);
    return DosError(error, writing);
  }
  file.Fd = fd;
  return 0;
}

// DirExists's answer for a directory that cannot be changed to and back: what
// chdir would say, from a look and a search-permission test.
int LookAtDirectory(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? PathNotFound : DosError(errno, false);
  if (!S_ISDIR(info.st_mode)) return PathNotFound;
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return DosError(errno, false);
  return 0;
}

// Renames without replacing, as DOS does: 0 or the errno of the failure. The
// kernel's no-replace rename first; where the file system lacks it, a hard link
// and an unlink; where it lacks hard links too (a FAT drive), a look and a
// rename.
int RenameWithoutReplacing(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::link(source.c_str(), target.c_str()) == 0) {
    if (::unlink(source.c_str()) == 0) return 0;
    int error = errno;
    ::unlink(target.c_str());  // all or nothing: the file keeps its old name
    return error;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  if (Exists(target)) return EEXIST;
  return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// A failure inside one step cannot start them again: the list is taken first.
void RunUndoSteps() noexcept {
  auto steps = std::move(UndoSteps());
  UndoSteps().clear();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
      // An undo step that fails leaves its file as it is; the others still run.
    }
  }
}

std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += text[i++];
      continue;
    }
    if (std::size_t length = c >= 0x80 ? PrintableUtf8Length(text, i) : 0; length > 0) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", c);
    shown += escape;
    ++i;
  }
  return shown;
}

void NoteAtExit(const std::string& line) {
  auto& notes = ExitNotes();
  if (std::find(notes.begin(), notes.end(), line) == notes.end()) notes.push_back(line);
}

std::string TakeExitNotes() {
  std::string text;
  for (const auto& line : ExitNotes()) text += Printable(line) + "\n";
  ExitNotes().clear();
  return text;
}

UndoOnFailure::UndoOnFailure(std::function<void()> undo) {
  UndoSteps().push_back(std::move(undo));
}

UndoOnFailure::~UndoOnFailure() {
  if (Pending && !UndoSteps().empty()) UndoSteps().pop_back();
}

void UndoOnFailure::RunNow() noexcept {
  if (!Pending || UndoSteps().empty()) return;
  Pending = false;
  std::function<void()> step = std::move(UndoSteps().back());
  UndoSteps().pop_back();
  try {
    step();
  } catch (...) {
    // As in RunUndoSteps: a failing step leaves its file as it is.
  }
}

bool WriteAtQuietly(File& file, std::int64_t position, const void* buffer,
                    std::size_t size) noexcept {
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < size) {
    ssize_t n = ::pwrite(file.Fd, bytes + done, size - done,
                         static_cast<off_t>(position) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool TruncateQuietly(File& file, std::int64_t size) noexcept {
  return ftruncate(file.Fd, static_cast<off_t>(size)) == 0;
}

bool RenameQuietly(const std::string& from, const std::string& to) noexcept {
  try {
    return RenameWithoutReplacing(ResolveName(from), ResolveName(to)) == 0;
  } catch (...) {
    return false;
  }
}

bool DeleteQuietly(const std::string& name) noexcept {
  try {
    return ::unlink(ResolveName(name).c_str()) == 0;
  } catch (...) {
    return false;
  }
}

std::string RuntimeErrorLine(int code, const std::string& what, const std::string& file,
                             const std::string& reason) {
  return Printable("tov: run-time error " + std::to_string(code) + ": " + what + " " + file + ": " +
                   reason);
}

void RuntimeError(int code, const std::string& what, const std::string& file,
                  const std::string& reason) {
  RunUndoSteps();
  Hooks.Restore();
  std::fprintf(stderr, "%s\n", RuntimeErrorLine(code, what, file, reason).c_str());
  std::fflush(stderr);
  Hooks.End(code);
  std::_Exit(code);  // an End that came back must not let the program go on
}

void InstallConsoleHooks(const ConsoleHooks& hooks) {
  if (hooks.Restore) Hooks.Restore = hooks.Restore;
  if (hooks.End) Hooks.End = hooks.End;
  if (hooks.CheckBreak) Hooks.CheckBreak = hooks.CheckBreak;
}

void CheckBreakWhileBusy() {
  Hooks.CheckBreak();
}

void PauseBeforeReadingAgain(int milliseconds) {
  ReadAgainPause(milliseconds);
}

void InstallReadAgainPause(void (*pause)(int milliseconds)) {
  if (pause) ReadAgainPause = pause;
}

std::string NativePath(const std::string& path) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/';
  if (native.size() >= 2 && native[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(native[0]))) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(native[0])));
    std::string variable = std::string("TOV_DRIVE_") + drive;
    std::string root = Environment(variable.c_str());
    if (root.empty()) return native;  // not mapped: DriveOf reports it
    std::string rest = native.substr(2);
    if (!root.empty() && root.back() == '/') root.pop_back();
    if (rest.empty() || rest.front() != '/') rest = "/" + rest;
    return root + rest;
  }
  return native;
}

std::string WithSeparator(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

char DriveOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return 0;
}

std::string ResolveName(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  std::size_t start = 0;
  if (path.front() == '/') {
    resolved = "/";
    start = 1;
  }
  bool matching = true;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (matching && !Exists(candidate) && part != "." && part != "..") {
        std::string match = MatchInDirectory(resolved, part);
        if (!match.empty())
          candidate = resolved + match;
        else
          matching = false;  // nothing deeper can exist either
      }
      resolved = candidate;
    }
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

int TryOpen(const std::string& name, OpenMode mode, File& file) {
  std::string reason;
  return OpenRegularFile(name, mode, file, reason);
}

int TryOpen(const std::string& name, OpenMode mode, File& file, std::string& reason) {
  return OpenRegularFile(name, mode, file, reason);
}

File Open(const std::string& name, OpenMode mode) {
  File file;
  std::string reason;
  if (int code = OpenRegularFile(name, mode, file, reason); code != 0)
    RuntimeError(code, "opening", name, reason);
  return file;
}

int TryFileSize(File& file, std::int64_t& size, std::string& reason) {
  struct stat info;
  if (fstat(file.Fd, &info) != 0) {
    int error = errno;
    reason = std::strerror(error);
    return DosError(error, false);
  }
  size = static_cast<std::int64_t>(info.st_size);
  return 0;
}

int TrySeek(File& file, std::int64_t position, std::string& reason) {
  if (lseek(file.Fd, static_cast<off_t>(position), SEEK_SET) >= 0) return 0;
  int error = errno;
  reason = std::strerror(error);
  return DosError(error, false);
}

std::int64_t FileSize(File& file) {
  std::int64_t size = 0;
  std::string reason;
  if (int code = TryFileSize(file, size, reason)) RuntimeError(code, "sizing", file.Name, reason);
  return size;
}

int TryRead(File& file, void* buffer, std::size_t size, std::size_t& done, std::string& reason) {
  done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < size) {
    CheckBreakWhileBusy();
    ssize_t n = ::read(file.Fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      reason = std::strerror(error);
      return DosError(error, false);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int TryReadExact(File& file, void* buffer, std::size_t size, std::string& reason) {
  std::size_t done = 0;
  if (int code = TryRead(file, buffer, size, done, reason)) return code;
  if (done == size) return 0;
  reason = "the file ends too early";
  return DiskReadError;
}

std::size_t Read(File& file, void* buffer, std::size_t size) {
  std::size_t done = 0;
  std::string reason;
  if (int code = TryRead(file, buffer, size, done, reason))
    RuntimeError(code, "reading", file.Name, reason);
  return done;
}

bool EndsBefore(File& file, std::int64_t size) noexcept {
  struct stat info;
  return fstat(file.Fd, &info) == 0 && static_cast<std::int64_t>(info.st_size) < size;
}

void ReadExact(File& file, void* buffer, std::size_t size) {
  std::string reason;
  if (int code = TryReadExact(file, buffer, size, reason))
    RuntimeError(code, "reading", file.Name, reason);
}

namespace {

// Writes all `size` bytes, one call of put(done) at a time (put writes what is
// left from byte `done` on), again after a signal, and fails on a call that
// writes nothing.
template <typename Put>
int WriteWhole(std::size_t size, std::string& reason, Put put) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = put(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(errno, true, reason);
    }
    if (n == 0) {
      reason = "nothing was written";
      return DiskWriteError;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int TryWrite(File& file, const void* buffer, std::size_t size, std::string& reason) {
  const auto* bytes = static_cast<const char*>(buffer);
  return WriteWhole(size, reason,
                    [&](std::size_t done) { return ::write(file.Fd, bytes + done, size - done); });
}

void Write(File& file, const void* buffer, std::size_t size) {
  std::string reason;
  if (int code = TryWrite(file, buffer, size, reason))
    RuntimeError(code, "writing", file.Name, reason);
}

int TryTruncateHere(File& file, std::string& reason) {
  off_t here = lseek(file.Fd, 0, SEEK_CUR);
  if (here < 0) return Failure(errno, false, reason);
  return TryTruncateAt(file, here, reason);
}

int TryWriteAt(File& file, std::int64_t position, const void* buffer, std::size_t size,
               std::string& reason) {
  const auto* bytes = static_cast<const char*>(buffer);
  return WriteWhole(size, reason, [&](std::size_t done) {
    return ::pwrite(file.Fd, bytes + done, size - done,
                    static_cast<off_t>(position) + static_cast<off_t>(done));
  });
}

int TrySync(File& file, std::string& reason) {
  if (::fsync(file.Fd) == 0) return 0;
  return Failure(errno, true, reason);
}

int TryClose(File& file, std::string& reason) {
  if (file.Fd < 0) return 0;
  int fd = file.Fd;
  file.Fd = -1;
  if (::close(fd) == 0 || errno == EINTR) return 0;
  int error = errno;
  reason = std::strerror(error);
  return DosError(error, true);
}

void Close(File& file) {
  std::string reason;
  if (int code = TryClose(file, reason)) RuntimeError(code, "closing", file.Name, reason);
}

void CloseQuietly(File& file) noexcept {
  if (file.Fd >= 0) ::close(file.Fd);
  file.Fd = -1;
}

int TryReadAt(File& file, std::int64_t position, void* buffer, std::size_t size, std::size_t& done,
              std::string& reason) {
  std::int64_t got = ReadAtQuietly(file, position, buffer, size);
  done = 0;
  if (got < 0) return Failure(errno, false, reason);
  done = static_cast<std::size_t>(got);
  return 0;
}

std::int64_t ReadAtQuietly(File& file, std::int64_t position, void* buffer,
                           std::size_t size) noexcept {
  std::size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < size) {
    ssize_t n = ::pread(file.Fd, bytes + done, size - done,
                        static_cast<off_t>(position) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
    // A regular file reads short only at its end: no second call to find that
    // out, so that a check and the write or cut after it stay close together.
    if (n == 0 || done < size) break;
  }
  return static_cast<std::int64_t>(done);
}

int TryTruncateAt(File& file, std::int64_t size, std::string& reason) {
  if (ftruncate(file.Fd, static_cast<off_t>(size)) == 0) return 0;
  return Failure(errno, true, reason);
}

constexpr int LockAttempts = 25;
constexpr long LockPauseNs = 20'000'000;  // 25 pauses of 20 ms: half a second

bool LockWholeFile(File& file) noexcept {
  // An open-file-description lock: it belongs to this descriptor alone and goes
  // with its close, and it conflicts with the record locks of other programs.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end and beyond, so an append is covered too
  // A program that writes under a lock holds it for a moment: ask again for a
  // while before giving up.
  for (int attempt = 0;; ++attempt) {
    if (fcntl(file.Fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) return true;  // no locks here
    if (attempt == LockAttempts) return false;
    struct timespec pause {
      0, LockPauseNs
    };
    nanosleep(&pause, nullptr);
  }
}

int TryRenameNoReplace(const std::string& from, const std::string& to, std::string& reason) {
  int error = RenameWithoutReplacing(ResolveName(from), ResolveName(to));
  return error == 0 ? 0 : Failure(error, true, reason);
}

void RenameNoReplace(const std::string& from, const std::string& to) {
  std::string reason;
  if (int code = TryRenameNoReplace(from, to, reason))
    RuntimeError(code, "renaming", from + " to " + to, reason);
}

int TryRenameReplacing(const std::string& from, const std::string& to, std::string& reason) {
  if (::rename(ResolveName(from).c_str(), ResolveName(to).c_str()) == 0) return 0;
  return Failure(errno, true, reason);
}

void PauseForWriters() noexcept {
  struct timespec pause {
    0, 2'000'000
  };
  nanosleep(&pause, nullptr);
}

bool IsSymbolicLink(const std::string& name) noexcept {
  try {
    return IsLink(ResolveName(name));
  } catch (...) {
    return false;
  }
}

int TryDeleteFile(const std::string& name, std::string& reason) {
  if (::unlink(ResolveName(name).c_str()) == 0) return 0;
  return Failure(errno, true, reason);
}

void DeleteFile(const std::string& name) {
  std::string reason;
  if (int code = TryDeleteFile(name, reason)) RuntimeError(code, "deleting", name, reason);
}

bool DirectoryWritable(const std::string& directory) noexcept {
  try {
    std::string path = directory.empty() ? std::string(".") : ResolveName(directory);
    return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  } catch (...) {
    return false;
  }
}

int TryCopyAccess(File& source, File& target, std::string& operation, std::string& file,
                  std::string& reason) {
  struct stat info;
  if (fstat(source.Fd, &info) != 0) {
    operation = "looking at";
    file = source.Name;
    return Failure(errno, false, reason);
  }
  // Only root may give a file away; others may still keep its group when they
  // belong to it. Where neither is allowed the file stays this user's.
  if (fchown(target.Fd, info.st_uid, info.st_gid) != 0 &&
      fchown(target.Fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
  }
  if (fchmod(target.Fd, info.st_mode & 07777) == 0) return 0;
  operation = "setting the permissions of";
  file = target.Name;
  return Failure(errno, true, reason);
}

namespace {

// Set aside at start and given back first when an exception escapes: when memory
// has run out, the run-time error's own line and the undo steps still need a
// little of it, and without it the end would be an abort with no word.
constexpr std::size_t EmergencyReserveBytes = 64 * 1024;
void* EmergencyReserve = nullptr;

[[noreturn]] void EndEscapedException() {
  std::free(EmergencyReserve);
  EmergencyReserve = nullptr;
  int code = 201;
  const char* reason = "an exception nothing caught";
  // Kept here so that the text of what() lives until the line is written.
  std::exception_ptr escaped = std::current_exception();
  try {
    if (escaped) std::rethrow_exception(escaped);
  } catch (const std::bad_alloc&) {
    code = 203;
    reason = "out of memory";
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
  }
  RuntimeError(code, "unexpected failure", "in tov", reason);
}

}  // namespace

void EndEscapedExceptionsAsRuntimeErrors() {
  if (EmergencyReserve == nullptr) EmergencyReserve = std::malloc(EmergencyReserveBytes);
  std::set_terminate(EndEscapedException);
}

int TryDirectory(const std::string& path) {
  if (path.empty()) return 0;
  if (DriveOf(path)) return InvalidDrive;  // a drive that no TOV_DRIVE_X maps
  std::string resolved = ResolveName(path);
  // O_PATH needs no permission on the directory itself; where even that fails,
  // there is no way back, so the directory is only looked at.
  int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) return LookAtDirectory(resolved);
  int code = 0;
  if (::chdir(resolved.c_str()) != 0) {
    code = (errno == ENOENT || errno == ENOTDIR) ? PathNotFound : DosError(errno, false);
  }
  if (code == 0 && ::fchdir(here) != 0) {
    int error = errno;
    ::close(here);
    Fail(error, false, "returning to the current directory from", path);
  }
  ::close(here);
  return code;
}

std::string FindProgram(const std::string& name) {
  auto usable = [](const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
  };
  auto lookIn = [&](const std::string& directory) -> std::string {
    std::string dir = directory.empty() ? "." : directory;
    if (dir.back() != '/') dir += '/';
    if (usable(dir + name)) return dir + name;
    // A directory named MOX.EXE must not hide a program mox.exe beside it.
    std::string match =
        MatchInDirectory(dir, name, [&](const std::string& entry) { return usable(dir + entry); });
    return match.empty() ? std::string() : dir + match;
  };
  if (std::string found = lookIn("."); !found.empty()) return found;
  std::string path = Environment("PATH");
  std::size_t start = 0;
  while (!path.empty() && start <= path.size()) {
    std::size_t colon = path.find(':', start);
    std::string entry =
        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!entry.empty())
      if (std::string found = lookIn(entry); !found.empty()) return found;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

int CheckDelete(const std::string& name) {
  std::string path = ResolveName(name);
  if (::access(path.c_str(), F_OK) != 0) return DosError(errno, true);
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return DosError(errno, true);
  if (::access(path.c_str(), W_OK) != 0) return DosError(errno, true);
  return 0;
}

}  // namespace platform

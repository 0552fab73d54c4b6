/*
 * Takes a directory tree into memory as relative paths with their bytes, and answers questions
 * about the record and text files in it or changes their bytes there. The functions on callers,
 * update list, users, answers and configuration work on byte strings alone and never touch the
 * disk, so a tree read earlier can be turned into the expected one and compared with a later one
 * by TreeDifference. TreeWatch is the cheaper companion: it tells that something under the root
 * changed, not what.
 */
#include "monkey/bbs_model.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

// POSIX leaves this declaration to the program; it passes our environment on to the demo program.
extern char** environ;

namespace monkey {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A string[width] at the offset, its length byte cut to the field.
std::string FieldString(const Bytes& bytes, std::size_t offset, std::size_t width) {
  // A length byte of 200 in a field of 35 gives 35 characters. The caller makes sure that the
  // offset lies inside the bytes.
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[offset]), width);
  return bytes.substr(offset + 1, length);
}

std::string JoinDosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// The root must come without a closing slash, since one character more than its length is cut from
// each path: "/a/b/c.txt" under "/a/b" becomes "c.txt".
FileTree ReadTree(const std::string& root) {
  FileTree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // The entry is made before the file is opened, so a file that cannot be opened is listed with
    // no bytes instead of being absent.
    Bytes& bytes = tree[entry.path().string().substr(root.size() + 1)];
    int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[16384];
    while (true) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
  }
  return tree;
}

namespace {

// The inode tells a replaced file from the old one even at equal size, and the ctime shows a
// change whose mtime was set back. A path that vanished after it was listed gets "gone".
std::string StampOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "gone";
  std::ostringstream out;
  out << info.st_ino << ' ' << info.st_mode << ' ' << info.st_size << ' ' << info.st_mtim.tv_sec
      << '.' << info.st_mtim.tv_nsec << ' ' << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec;
  return out.str();
}

std::map<std::string, std::string> StampTree(const std::string& root) {
  std::map<std::string, std::string> stamps;
  stamps[root] = StampOf(root);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    stamps[entry.path().string()] = StampOf(entry.path().string());
  return stamps;
}

}  // namespace

TreeWatch::TreeWatch(const std::string& root) : Root(root) {
#ifdef __linux__
  // Not the closing of a file opened for writing: every existence probe opens
  // the record files for reading and writing without writing anything.
  constexpr std::uint32_t Wanted = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  // Non-blocking, so that the read loop in Changed ends once the queue is empty instead of waiting
  // for the next event.
  Events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (Events >= 0) {
    inotify_add_watch(Events, root.c_str(), Wanted);
    // An inotify watch covers one directory and not those below it, so each directory present now
    // gets its own.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory()) inotify_add_watch(Events, entry.path().c_str(), Wanted);
    return;
  }
#endif
  // Reached when inotify is not available; a negative Events then makes Changed compare stamps.
  Stamps = StampTree(root);
}

TreeWatch::~TreeWatch() {
  if (Events >= 0) close(Events);
}

// Tells of changes since the previous call, or since construction for the first. Asking uses them
// up: a second call with nothing new in between gives false.
bool TreeWatch::Changed() {
  if (Events < 0) {
    auto now = StampTree(Root);
    bool changed = now != Stamps;
    Stamps = std::move(now);
    return changed;
  }
  bool changed = false;
  // Aligned for the event records the kernel writes here. Their content is not looked at, but all
  // are read, or old events would count again at the next call.
  alignas(8) char buffer[4096];
  while (read(Events, buffer, sizeof buffer) > 0) changed = true;
  return changed;
}

// Gives an empty text when both trees hold the same paths with the same bytes.
std::string TreeDifference(const FileTree& expected, const FileTree& actual) {
  std::ostringstream out;
  for (const auto& [path, bytes] : expected) {
    auto found = actual.find(path);
    if (found == actual.end()) {
      out << path << ": missing (expected " << bytes.size() << " bytes)\n";
    } else if (found->second != bytes) {
      const Bytes& have = found->second;
      // Both ends are passed because the lengths may differ. When one file is the start of the
      // other, the place is the shorter length: "abc" against "abcd" differs at byte 3.
      std::size_t at = static_cast<std::size_t>(
          std::mismatch(bytes.begin(), bytes.end(), have.begin(), have.end()).first -
          bytes.begin());
      out << path << ": " << have.size() << " bytes, expected " << bytes.size()
          << "; first difference at byte " << at << "\n";
    }
  }
  for (const auto& [path, bytes] : actual)
    if (!expected.count(path)) out << path << ": unexpected file of " << bytes.size() << " bytes\n";
  return out.str();
}

std::string WriteDemoBbs(const std::string& demoProgram, const std::string& root) {
  std::vector<char*> argv = {const_cast<char*>(demoProgram.c_str()),
                             const_cast<char*>(root.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so any value but 0 is a failure.
  if (posix_spawn(&pid, demoProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return "cannot start " + demoProgram;
  int status = 0;
  // The exit status has a meaning only after a normal exit, hence the order; death by a signal
  // counts as failed.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return demoProgram + " failed";
  return {};
}

// Goes by the running executable and not the working directory; where the link cannot be read, the
// bare name is returned.
std::string ProgramBesideThisOne(const std::string& name) {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? name : (self.parent_path() / name).string();
}

std::vector<std::string> CallerNames(const Bytes& callers) {
  std::vector<std::string> names;
  // Whole records only: a file of two and a half records gives two names.
  for (std::size_t at = 0; at + CallerRecordSize <= callers.size(); at += CallerRecordSize)
    names.push_back(FieldString(callers, at, 35));
  return names;
}

void RemoveCallerRecord(Bytes& callers, std::size_t index) {
  // The file is cut after the records that moved up, and a torn record at its
  // end goes with that cut.
  callers.resize(callers.size() / CallerRecordSize * CallerRecordSize);
  // The index counts from 0 and must be that of a whole record.
  callers.erase(index * CallerRecordSize, CallerRecordSize);
}

// Only the pair CR LF ends a line; a lone CR or LF stays in its text. "A\r\nB" gives A and B, and
// "A\r\n" gives just A, without an empty line after it.
std::vector<std::string> DosLines(const Bytes& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == Bytes::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool UpdateListHolds(const Bytes& list, const std::string& name) {
  const std::string wanted = Upper(name);
  for (const std::string& line : DosLines(list))
    if (Upper(line) == wanted) return true;
  return false;
}

// Relies on a list that is empty or ends with CR LF, as nothing is put between it and the name.
Bytes WithNameAdded(const Bytes& list, const std::string& name) {
  return list + Upper(name) + "\r\n";
}

// Drops duplicates as well. The other lines keep their spelling, and the last one gains a CR LF if
// it had none.
Bytes WithNameRemoved(const Bytes& list, const std::string& name) {
  std::vector<std::string> kept;
  for (const std::string& line : DosLines(list))
    if (Upper(line) != Upper(name)) kept.push_back(line);
  return JoinDosLines(kept);
}

// Compares byte for byte, so unlike in the update list the case of the name matters.
bool UserBaseHolds(const Bytes& users, const std::string& name) {
  for (std::size_t at = 0; at + UserRecordSize <= users.size(); at += UserRecordSize)
    if (FieldString(users, at, 35) == name) return true;
  return false;
}

// The name may stand anywhere in a line. Mode 2 accepts each such line, other modes only one that
// starts with two asterisks.
bool AnswersHold(const Bytes& answers, int mode, const std::string& name) {
  for (const std::string& line : DosLines(answers)) {
    if (line.find(name) == std::string::npos) continue;
    if (mode == 2 || line.starts_with("**")) return true;
  }
  return false;
}

int NewUserLevelOf(const Bytes& config) {
  constexpr std::size_t Offset = 626;
  // Low byte first, as a signed 16-bit number: FF FF gives -1. Without the unsigned casts a low
  // byte of 80 or more could spread its sign over the high byte.
  return static_cast<std::int16_t>(static_cast<unsigned char>(config[Offset]) |
                                   (static_cast<unsigned char>(config[Offset + 1]) << 8));
}

}  // namespace monkey

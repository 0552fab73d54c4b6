// Watching files for the key wait: inotify on each watched file's directory (a
// BBS may put a new file in place by rename as well as write the old one), and a
// look at the watched file's stamp once a second whatever the kernel says where
// its events may not cover every change: mounts that send no events for writes
// made elsewhere (network and emulator-shared folders) and when inotify is not
// to be had (its limits used up). On a local disk the kernel sees every write,
// so its files are not looked at: a thousand nodes' files cost nothing idle.
// Nothing here spins: the events are read in the key wait's poll, and during a
// burst of writes the descriptor rests for a while, so a busy BBS wakes tov a
// few times a second at most.
#include "platform/watch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/terminal/terminal.hpp"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The look rides on the key wait's own wake-up at each full second; a little
// less than a second apart, so that no such wake-up goes without one.
constexpr milliseconds LookInterval{900};
// The shortest time between two changes told for one file, and the rest the
// event descriptor takes after each read: five reloads a second at most.
constexpr milliseconds HoldOff{200};
constexpr std::uint32_t EventMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;

struct Watch {
  bool InUse = false;
  std::string Name;
  std::string Directory;
  std::string Leaf;     // the file's name in its directory
  int Descriptor = -1;  // the directory's inotify watch, -1 when the kernel does not watch it
  bool LocalDirectory = false;  // the directory is on a local disk the kernel watches
  bool Elsewhere = false;  // a symbolic link or a file of several names: written by another path
  FileStamp Seen;          // at the last look
  bool Changed = false;    // seen and not yet told
  bool Deferred = false;   // asked for during the hold-off: the wait wakes when it ends
  SteadyClock::time_point LastTold{};
};

struct WatchState {
  bool Started = false;
  int Events = -1;  // the inotify descriptor; -1 when the kernel's events are not used
  std::vector<Watch> Watches;
  SteadyClock::time_point NextLook{};
  SteadyClock::time_point QuietUntil{};
};

WatchState State;

bool FallbackForced() {
  const char* setting = std::getenv("TOV_TEST_WATCH_FALLBACK");
  return setting != nullptr && *setting != '\0';
}

void StartWatching() {
  if (State.Started) return;
  State.Started = true;
  // Without inotify (limits used up, an old kernel) the look each second serves alone.
  if (!FallbackForced()) State.Events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  State.NextLook = SteadyClock::now() + LookInterval;
}

std::string DirectoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string LeafOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Files are found without regard to case, so an event for any spelling counts.
bool SameLeaf(const std::string& leaf, const char* name) {
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i >= leaf.size() || Lower(leaf[i]) != Lower(name[i])) return false;
  return i == leaf.size();
}

// File systems whose every change, whoever makes it, is made by this kernel and
// so told by inotify. Any other (NFS, SMB, 9p, FUSE, a virtual machine's shared
// folder, an overlay whose lower layers change beneath it) keeps the look.
bool KernelSeesEveryChange(const std::string& directory) {
  struct statfs info {};
  if (::statfs(directory.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
    case 0x3153464AUL:  // JFS
    case 0x52654973UL:  // ReiserFS
      return true;
    default:
      return false;
  }
}

void AddKernelWatch(Watch& watch) {
  if (State.Events < 0 || watch.Descriptor >= 0) return;
  const std::string directory = ResolveName(watch.Directory);
  watch.Descriptor = inotify_add_watch(State.Events, directory.c_str(), EventMask);
  watch.LocalDirectory = watch.Descriptor >= 0 && KernelSeesEveryChange(directory);
}

// The directory's events tell only writes made through its own entry: a file
// reached by a symbolic link, or one with another name elsewhere, may be
// written by a path the kernel does not watch here.
bool WrittenElsewhere(const std::string& name) {
  struct stat info {};
  if (::lstat(ResolveName(name).c_str(), &info) != 0) return false;
  return S_ISLNK(info.st_mode) || info.st_nlink > 1;
}

// Whether the kernel's events tell every change of the file, so that the look
// each second may leave it alone.
bool LeftToTheKernel(const Watch& watch) {
  return watch.Descriptor >= 0 && watch.LocalDirectory && !watch.Elsewhere;
}

bool DescriptorInUse(int descriptor) {
  for (const Watch& watch : State.Watches)
    if (watch.InUse && watch.Descriptor == descriptor) return true;
  return false;
}

void MarkChanged(Watch& watch) {
  watch.Changed = true;
  watch.Seen = StampOf(watch.Name);
  watch.Elsewhere = WrittenElsewhere(watch.Name);
}

void TakeEvent(const inotify_event& event) {
  const bool everything = (event.mask & IN_Q_OVERFLOW) != 0;
  const bool directoryGone = (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
  // A directory renamed away stays watched where it went: its writes would
  // go on waking the wait, and the kernel would hold the watch for good.
  if ((event.mask & IN_MOVE_SELF) != 0) inotify_rm_watch(State.Events, event.wd);
  for (Watch& watch : State.Watches) {
    if (!watch.InUse) continue;
    if (everything) {
      MarkChanged(watch);
      continue;
    }
    if (watch.Descriptor != event.wd) continue;
    if (directoryGone) {
      watch.Descriptor = -1;  // looked for again at the next look
      watch.LocalDirectory = false;
      MarkChanged(watch);
    } else if (event.len > 0 && SameLeaf(watch.Leaf, event.name)) {
      MarkChanged(watch);
    }
  }
}

Watch* Find(WatchId id) {
  if (id < 0 || static_cast<std::size_t>(id) >= State.Watches.size()) return nullptr;
  Watch& watch = State.Watches[static_cast<std::size_t>(id)];
  return watch.InUse ? &watch : nullptr;
}

}  // namespace

WatchId WatchFile(const std::string& name) {
  StartWatching();
  std::size_t slot = 0;
  while (slot < State.Watches.size() && State.Watches[slot].InUse) ++slot;
  if (slot == State.Watches.size()) State.Watches.emplace_back();
  Watch& watch = State.Watches[slot];
  watch = Watch{};
  watch.InUse = true;
  watch.Name = name;
  watch.Directory = DirectoryOf(name);
  watch.Leaf = LeafOf(name);
  watch.Seen = StampOf(name);
  watch.Elsewhere = WrittenElsewhere(name);
  AddKernelWatch(watch);
  return static_cast<WatchId>(slot);
}

void EndWatch(WatchId id) noexcept {
  Watch* watch = Find(id);
  if (watch == nullptr) return;
  const int descriptor = watch->Descriptor;
  watch->InUse = false;
  if (descriptor >= 0 && !DescriptorInUse(descriptor)) inotify_rm_watch(State.Events, descriptor);
  *watch = Watch{};
}

void LookAgainSoon(WatchId id) {
  Watch* watch = Find(id);
  if (watch == nullptr) return;
  // Told when the hold-off from now has passed, like a change seen at once.
  watch->Changed = true;
  watch->Deferred = true;
  watch->LastTold = SteadyClock::now();
}

bool WatchFired(WatchId id) {
  Watch* watch = Find(id);
  if (watch == nullptr || !watch->Changed) return false;
  const auto now = SteadyClock::now();
  if (now < watch->LastTold + HoldOff) {
    watch->Deferred = true;
    return false;
  }
  watch->Changed = false;
  watch->Deferred = false;
  watch->LastTold = now;
  return true;
}

namespace terminal {

int WatchDescriptor() {
  if (State.Events < 0 || SteadyClock::now() < State.QuietUntil) return -1;
  return State.Events;
}

int WatchWaitLimitMs(int timeoutMs) {
  // A wait without end (a prompt, a message box) follows no file: the events
  // wait in the kernel until the screen that follows them waits again.
  if (!State.Started || timeoutMs < 0) return timeoutMs;
  const auto now = SteadyClock::now();
  auto limit = [&](SteadyClock::time_point at) {
    const auto left = std::chrono::ceil<milliseconds>(at - now).count();
    const int ms = left < 0 ? 0 : static_cast<int>(left);
    if (timeoutMs < 0 || ms < timeoutMs) timeoutMs = ms;
  };
  if (State.Events >= 0 && now < State.QuietUntil) limit(State.QuietUntil);
  for (const Watch& watch : State.Watches)
    if (watch.InUse && watch.Deferred) limit(watch.LastTold + HoldOff);
  return timeoutMs;
}

void TakeWatchEvents() {
  if (State.Events < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = read(State.Events, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      TakeEvent(*event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  State.QuietUntil = SteadyClock::now() + HoldOff;
}

void LookAtWatches() {
  if (!State.Started) return;
  const auto now = SteadyClock::now();
  for (Watch& watch : State.Watches)
    if (watch.InUse && watch.Deferred && now >= watch.LastTold + HoldOff) watch.Deferred = false;
  if (now < State.NextLook) return;
  State.NextLook = now + LookInterval;
  for (Watch& watch : State.Watches) {
    if (!watch.InUse || LeftToTheKernel(watch)) continue;
    AddKernelWatch(watch);  // a directory that has come back, or was never watched
    const FileStamp stamp = StampOf(watch.Name);
    if (stamp != watch.Seen) {
      watch.Elsewhere = WrittenElsewhere(watch.Name);
      watch.Seen = stamp;
      watch.Changed = true;
    }
  }
}

int WatchesLookedAt() {
  int looked = 0;
  for (const Watch& watch : State.Watches)
    if (watch.InUse && !LeftToTheKernel(watch)) ++looked;
  return looked;
}

}  // namespace terminal
}  // namespace platform

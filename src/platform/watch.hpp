// Following the BBS's files while tov runs: the key wait also wakes when a
// watched file changes (the terminal backend asks the kernel, inotify on the
// file's directory, and looks at every watched file's stamp once a second in
// any case), and a file's stamp tells whether it is still what was read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.hpp"

namespace platform {

// What a look at a file without opening it tells: enough to see that the BBS
// wrote it, cut it or put another file in its place since the last look.
struct FileStamp {
  bool Regular = false;  // a regular file is there (a directory or FIFO is not one)
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds since the epoch
  std::int64_t Changed = 0;   // status change, nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at the path (matched without regard to case as files
// are opened); not Regular when nothing, or no regular file, is there.
FileStamp StampOf(const std::string& name) noexcept;
// The same of the directory entry itself: a symbolic link there is not Regular.
FileStamp StampOfEntry(const std::string& name) noexcept;
// The stamp of an open file.
FileStamp StampOfOpen(const File& file) noexcept;

using WatchId = int;
constexpr WatchId NoWatch = -1;

// Starts watching the file at the path (it need not exist yet). The key wait
// then also wakes for it; WatchFired tells the change. Never fails: where the
// kernel cannot watch, the once-a-second look serves alone.
WatchId WatchFile(const std::string& name);

// Stops the watch; NoWatch and an ended one are ignored.
void EndWatch(WatchId watch) noexcept;

// Has WatchFired tell the watch once more a moment from now, changed or not
// (the key wait wakes for it): a file seen in the middle of a rewrite (cut to
// nothing, not yet written again) is looked at again before it counts as gone.
void LookAgainSoon(WatchId watch);

// True once for each change seen since the last call (many changes in a burst
// are one). Changes are told at most a few times a second, so a BBS that
// writes thousands of times a second costs a few reloads, never one per write.
bool WatchFired(WatchId watch);

}  // namespace platform

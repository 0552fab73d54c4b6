// The stamp of a file, the same for both backends.
#include <sys/stat.h>

#include "platform/files.hpp"
#include "platform/watch.hpp"

namespace platform {
namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileStamp StampOf(const std::string& name) noexcept {
  FileStamp stamp;
  try {
    struct stat info {};
    if (::stat(ResolveName(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
    stamp.Regular = true;
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    stamp.Modified = Nanoseconds(info.st_mtim);
    stamp.Changed = Nanoseconds(info.st_ctim);
  } catch (...) {
    stamp = {};  // no memory for the name: counts as not there
  }
  return stamp;
}

}  // namespace platform

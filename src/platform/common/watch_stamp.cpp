// The stamp of a file, the same for both backends.
#include <sys/stat.h>

#include "platform/files.hpp"
#include "platform/watch.hpp"

namespace platform {
namespace {

// Reduces stat results to a FileStamp. The three entry points differ in how they reach the file,
// by name, by name without following a final link, or by open descriptor, and all meet in
// StampFrom. A failed lookup gives the default stamp.
std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampFrom(const struct stat& info) {
  FileStamp stamp;
  // A directory or device thus gets the same stamp as a missing name.
  if (!S_ISREG(info.st_mode)) return stamp;
  stamp.Regular = true;
  stamp.Device = static_cast<std::uint64_t>(info.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.Size = static_cast<std::int64_t>(info.st_size);
  stamp.Modified = Nanoseconds(info.st_mtim);
  stamp.Changed = Nanoseconds(info.st_ctim);
  return stamp;
}

}  // namespace

FileStamp StampOf(const std::string& name) noexcept {
  try {
    struct stat info {};
    if (::stat(ResolveName(name).c_str(), &info) != 0) return {};
    return StampFrom(info);
  } catch (...) {
    return {};  // no memory for the name: counts as not there
  }
}

FileStamp StampOfEntry(const std::string& name) noexcept {
  try {
    struct stat info {};
    // lstat sees a link itself, which is not a regular file, so it gets the default stamp whatever
    // it points to.
    if (::lstat(ResolveName(name).c_str(), &info) != 0) return {};
    return StampFrom(info);
  } catch (...) {
    return {};
  }
}

FileStamp StampOfOpen(const File& file) noexcept {
  struct stat info {};
  if (::fstat(file.Fd, &info) != 0) return {};
  return StampFrom(info);
}

}  // namespace platform

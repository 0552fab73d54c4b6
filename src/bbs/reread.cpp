#include "bbs/reread.hpp"

#include "platform/watch.hpp"

namespace bbs {

bool FileGone(const FileFailure& failure) {
  if (failure.Operation != "opening") return false;
  if (failure.Code == platform::FileNotFound || failure.Code == platform::PathNotFound) return true;
  // Access denied is also what a directory or FIFO in the file's place gives; a
  // regular file there that may not be read is a failure.
  return failure.Code == platform::AccessDenied && !platform::StampOf(failure.File).Regular;
}

}  // namespace bbs

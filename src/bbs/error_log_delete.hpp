// Deleting ERRORS.LOG: looked at first, so that a file already gone or one this
// user may not delete is told apart from a disk failure.
#pragma once

#include <string>

#include "bbs/failure.hpp"

namespace bbs {

enum class ErrorLogDelete {
  Deletable,    // it is there and may be deleted (nothing done yet)
  Deleted,      // done
  Gone,         // not there (any more): nothing to delete
  NotWritable,  // the file or its directory may not be written (read-only, a
                // read-only disk): left as it is
  Failed,       // the delete failed all the same: Failure tells why
};

struct ErrorLogDeletion {
  ErrorLogDelete Outcome = ErrorLogDelete::Failed;
  FileFailure Failure;
};

// Whether the file at the path (a native name) could be deleted now; changes
// nothing.
ErrorLogDelete CheckErrorLogDelete(const std::string& name);

// Looks again and deletes the file. A delete that fails all the same is an
// unexpected disk failure, handed back as Failed.
ErrorLogDeletion DeleteErrorLog(const std::string& name);

}  // namespace bbs

// Deleting one caller from SLCALLER.BBS in place, while the BBS may hold the file
// open: the records behind it move one place towards the start and the file is
// cut by one record, but only while the file still holds what was loaded.
#pragma once

#include <cstddef>
#include <string>

#include "bbs/callers.hpp"
#include "bbs/failure.hpp"

namespace bbs {

enum class CallerDeleteOutcome {
  Deleted,
  Changed,      // the file no longer holds what was loaded: nothing deleted
  Locked,       // another program holds a lock on it: nothing deleted
  NotWritable,  // it may be read but not written: left alone
  Link,         // it is a symbolic link, never written through: left alone
  Failed,       // an unexpected file failure: Failure tells which
};

struct CallerDelete {
  CallerDeleteOutcome Outcome = CallerDeleteOutcome::Failed;
  FileFailure Failure;
};

// Deletes the record loaded.Records[index] from the file at the path (a native
// name), from which `loaded` was read. A failing write, read or cut in the middle
// puts the moved records back first and is then the outcome.
CallerDelete DeleteLoadedCaller(const std::string& name, const LastCallers& loaded,
                                std::size_t index);

}  // namespace bbs

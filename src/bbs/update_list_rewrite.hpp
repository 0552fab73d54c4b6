// Adding a name to MOX.SEC and taking one off it again, in the system directory,
// with the checks before and the undo steps during the rewrite.
#pragma once

#include <string>

#include "bbs/failure.hpp"

namespace bbs {

// A name with a line end in it would be written as two lines, the second one
// someone else's name; one with an end-of-file mark would hide every line after
// it. Neither can ever be taken off the list again.
bool FitsOnALine(const std::string& name);

enum class UpdateListState { Missing, Readable, Unreadable };

// Whether the list at the path (a native name) is there and may be read. A list
// this user may not open is never taken for a missing one, and so never created
// anew; one it may read but not write is found out when it is to be written.
UpdateListState ProbeUpdateList(const std::string& listName);

enum class UpdateListOutcome {
  Done,
  NotWritable,  // the list or its directory may not be written: left as it is
  Link,         // the list is a symbolic link, never written through: left as it is
  Changed,      // the list changed meanwhile: left as it is
  Failed,       // an unexpected file failure: Failure tells which
};

struct UpdateListChange {
  UpdateListOutcome Outcome = UpdateListOutcome::Failed;
  FileFailure Failure;
};

// Appends the name (in capitals) as one line, or makes a list holding it alone
// when there is none. A failing write puts the list back first and is then the
// outcome.
UpdateListChange AddToUpdateList(const std::string& listName, const std::string& name);

// Writes the list anew without the lines that are the name (given in capitals),
// as Mox.$$$ beside it, and renames that over the list, which so is never missing
// or partial; the new list keeps the old one's name, permissions, owner and
// group. A list that changed while it was copied (another program appended a
// name) is read again, and what reaches the old list right after the rename is
// carried over, so nothing written meanwhile is lost. A Mox.$$$ that is
// there already, or a failing write, is the outcome (a failure), with the list
// as it was and no Mox.$$$ of this program's left.
UpdateListChange RemoveFromUpdateList(const std::string& listName, const std::string& wanted);

}  // namespace bbs

// The user base: USERS.BBS and SUSERS.BBS, read only, and the one user in memory.
#pragma once

#include <string>

#include "bbs/users.hpp"

namespace users {

// The record layouts are the core's.
using bbs::ParseUserExtRecord;
using bbs::ParseUserRecord;
using bbs::UserExtRecord;
using bbs::UserExtRecordSize;
using bbs::UserRecord;
using bbs::UserRecordSize;
using bbs::UsersBlockRecords;

// The user in memory: the records FindUser read last (all zero at start).
inline UserRecord CurrentUser;
inline UserExtRecord CurrentUserExt;
// Whose records are in memory; empty when none (the key of the one-entry memory).
inline std::string LoadedUserName;
// The USERS.BBS record (from 1) that FindUser read last; an int, so a user base
// of more than 32,767 records does not show negative numbers.
inline int UserRecordNumber = 0;
// True when CurrentUserExt holds the extended record of the user in memory.
inline bool ExtRecordLoaded = false;

// True while the user in memory is what the user base holds: neither USERS.BBS
// nor SUSERS.BBS has changed (size, modification time, or another file in its
// place) since FindUser read them. A USERS.BBS or SUSERS.BBS that has gone
// meanwhile is no change: there is nothing newer to read in it.
bool LoadedUserUpToDate();

// Makes the memory count as out of date, so the user is read again even when a
// write fell within the same tick of the file clock (after the user editor).
void MarkLoadedUserOutOfDate();

// Looks the name up in USERS.BBS (and its extended record); true when found.
// Names match only with the same length and bytes. A file that cannot be read,
// or whose end (a partial record) is reached before the name is found, ends the
// program with a run-time error. A USERS.BBS that has gone or been emptied since
// the node was opened clears UserBasePresent and leaves the user in memory as it
// was; an SUSERS.BBS gone so clears ExtUserBasePresent: no extended record.
bool FindUser(const std::string& name);

// The two files of the user base: the SystemDirectory and their names.
std::string UserFileName();
std::string UserExtFileName();

// Back to the start state: nothing in memory.
void ResetUsers();

}  // namespace users

// The user base: USERS.BBS and SUSERS.BBS, read only, and the one user in memory.
#pragma once

#include <string>

namespace users {

inline std::string LoadedUserName;
inline int UserRecordNumber = 0;
inline bool ExtRecordLoaded = false;

// Looks the name up in USERS.BBS (and its extended record); true when found.
bool FindUser(const std::string& name);

}  // namespace users

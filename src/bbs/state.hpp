// The BBS being inspected: its directories, which of its files are there, the
// fields of the node's CONFIG.BBS, and the one place a data file's path is built.
#pragma once

#include <string>

namespace bbs {

// Directory paths, native, ending in a separator unless empty (the current
// directory then).
inline std::string SystemDirectory;
inline std::string NodeDirectory;
inline bool MultiNode = false;  // TOV.CFG lists the node directories
inline bool UserBasePresent = false;
inline bool ExtUserBasePresent = false;

// Fields of CONFIG.BBS.
inline int NewUserLevel = 0;
inline std::string SysopName;
inline std::string BbsName;

constexpr int ConfigBytesRead = 9711;
constexpr int NewUserLevelOffset = 626;
constexpr int SysopNameOffset = 766;
constexpr int BbsNameOffset = 1291;

// Sets every field above back to a fresh start: no directories, no node, nothing
// present; and the month names the dates are written with (bbs/dates) filled in.
void ResetBbs();

// The native path of a data file in the SystemDirectory.
std::string SystemFile(const std::string& name);

// The native path of a data file in the NodeDirectory.
std::string NodeFile(const std::string& name);

}  // namespace bbs

// Node selection: which node directory is inspected, its data files, CONFIG.BBS.
#pragma once

#include <string>

namespace shell {

inline std::string NodeDirectory;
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

// Chooses and checks a node, reads its CONFIG.BBS, offers its error log, and
// resets the list state. May end the program through Shutdown.
void PrepareNode();

// Asks for the node number and looks its directory up in TOV.CFG.
void ChooseNode();

}  // namespace shell

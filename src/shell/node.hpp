// Node selection: which node directory is inspected, its data files, CONFIG.BBS.
#pragma once

namespace shell {

// Chooses and checks a node, reads its CONFIG.BBS, offers its error log, and
// resets the list state. May end the program through Shutdown.
void PrepareNode();

// The same for the node whose SLCALLER.BBS in NodeDirectory has data: the user
// base, CONFIG.BBS, the error-log offer and the list state.
void PrepareNodeFiles();

// Asks for the node number and looks its directory up in TOV.CFG.
void ChooseNode();

}  // namespace shell

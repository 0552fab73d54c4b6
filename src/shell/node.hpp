// Node selection: which node directory is inspected, its data files, CONFIG.BBS.
#pragma once

namespace shell {

// Chooses and checks a node, reads its CONFIG.BBS, offers its error log, and
// resets the list state. May end the program through Shutdown.
void PrepareNode();

// Asks for the node number and looks its directory up in TOV.CFG.
void ChooseNode();

}  // namespace shell

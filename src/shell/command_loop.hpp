// The caller-list command loop with its two states, and its help window.
#pragma once

#include <string>

namespace shell {

inline int LastKey = -1;
inline bool QuitRequested = false;

// One pass over one node: prepare, load, draw, then keys until quit or no caller.
void RunCallerList();

// The same pass after the node has been prepared.
void RunPreparedList();

// Tab: the whole BBS on one screen; Esc there brings back the screen it was
// opened over, as it was.
void ShowWholeSystem();

// Shows the user view of one caller of the node in NodeDirectory, as from the
// caller list, until Enter or a confirmed quit; nothing is drawn after it.
void ViewCaller(const std::string& name, const std::string& date, const std::string& logOn,
                const std::string& logOff);

// The key help of the list state (true) or the user view (false).
void ShowHelp(bool listState);

// Acts on one KeyCode in the list state (Enter runs the user view); keys the list
// does not take itself go to those both states share.
void ListStateKey(int key);

// Acts on one KeyCode in the user view (Enter is left to its loop); keys the view
// does not take itself go to those both states share.
void UserViewKey(int key);

}  // namespace shell

// Following files without a terminal, for a report that goes on printing as
// the BBS writes: a wait that ends when something in the files' directories
// changed (inotify), after at most a second in any case (the look for mounts
// that send no events), or when SIGINT, SIGTERM or SIGHUP asks the report to end.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts: the stop signals set a flag instead of ending the program, SIGPIPE
// is ignored (a closed pipe is a failed write), and the directories of the
// files are watched. Never fails: without inotify the look each second serves.
void StartFollowing(const std::vector<std::string>& files);

// Waits until a watched directory changed, a second went by, or a stop came.
void WaitForChange();

// True once SIGINT, SIGTERM or SIGHUP came.
bool StopAsked() noexcept;

// Ends the watching.
void EndFollowing() noexcept;

}  // namespace platform

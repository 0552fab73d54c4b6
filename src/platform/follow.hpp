// Following files without a terminal, for a report that goes on printing as
// the BBS writes: a wait that ends when something in the files' directories
// changed (inotify), after at most a second in any case (the look for mounts
// that send no events and for directories not there yet), when SIGINT, SIGTERM
// or SIGHUP asks the report to end, or when standard output's reader went away.
#pragma once

#include <string>
#include <vector>

namespace platform {

// From before a following report's first output: the stop signals set a flag
// instead of ending the program, and SIGPIPE is ignored (a closed pipe is a
// failed write), so a stop or a closed pipe while the backlog is written ends
// the report as one while following does.
void HandleStops();

// Starts watching the directories of the files (the stop handling as well).
// Never fails: without inotify the look each second serves.
void StartFollowing(const std::vector<std::string>& files);

// What the wait saw of standard output.
enum class OutputState {
  Open,
  ReaderGone,  // a hang-up or an error on it: a pipe whose reader closed it, a terminal gone
  Closed,      // no open descriptor there at all
};

// Waits until a watched directory changed, a second went by, a stop came or
// standard output's reader went away (as tail -f, so a follower with nothing
// to print still notices a closed pipe).
OutputState WaitForChange();

// True once SIGINT, SIGTERM or SIGHUP came.
bool StopAsked() noexcept;

// Ends the watching.
void EndFollowing() noexcept;

}  // namespace platform

// Inside the terminal backend: what the child runner and the printer need of the
// console, and what the console needs of the printer.
#pragma once

#include <poll.h>

namespace platform::terminal {

// Hands the terminal back in the state tov found it (curses suspended), for a
// child program.
void Suspend();

// Takes the terminal again after a child program and repaints every cell.
void Resume();

// How the printer waits, like poll(2) on its descriptors. The console puts in its
// own wait, which goes on listening meanwhile: Ctrl-C typed or an ending signal
// ends tov from inside the wait (exit code 255), other keys stay queued, a resize
// is drawn. Without the console (the printer's own tests) it is a plain poll.
extern int (*PollBesideConsole)(pollfd* fds, int count, int timeoutMs);

// Ends a print command that is running, with its whole process group; Exit runs it.
void EndPrintCommand() noexcept;

// The watched files' part in the key wait (watch.cpp): the inotify descriptor to
// poll beside the terminal (-1 when there is none or it rests after a burst),
// the wait cut short to when the watches want a look, the events read once the
// descriptor is ready, and the once-a-second look at every watched file's stamp.
int WatchDescriptor();
int WatchWaitLimitMs(int timeoutMs);
void TakeWatchEvents();
void LookAtWatches();

}  // namespace platform::terminal

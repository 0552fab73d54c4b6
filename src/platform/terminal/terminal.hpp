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

}  // namespace platform::terminal

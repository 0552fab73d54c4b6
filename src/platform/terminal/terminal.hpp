// Inside the terminal backend: what the child runner and the printer need of the
// console, and what the console needs of the printer.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>

namespace platform::terminal {

// Signals that end a process by default and are no fault of tov's own, besides
// SIGINT, SIGTERM, SIGHUP and the real-time signals: each ends tov as Ctrl-Break
// does (the terminal restored, the undo steps run), with the shell's code for a
// death by that signal, 128 + its number. SIGPIPE and SIGXFSZ are not among them:
// tov ignores both, so that a printer pipe that closes early and a write past the
// file size limit fail as calls instead.
inline constexpr int OtherEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                             SIGPROF, SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR};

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

// Ends the process group that the child `leader` leads: SIGTERM (and SIGCONT, so
// that a stopped member runs to die), up to `grace` for the leader to go, then
// SIGKILL to every member left; the leader is reaped.
void EndProcessGroup(pid_t leader, std::chrono::milliseconds grace) noexcept;

// The watched files' part in the key wait (watch.cpp): the inotify descriptor to
// poll beside the terminal (-1 when there is none or it rests after a burst),
// the wait cut short to when the watches want a look, the events read once the
// descriptor is ready, and the once-a-second look at every watched file's stamp.
int WatchDescriptor();
int WatchWaitLimitMs(int timeoutMs);
void TakeWatchEvents();
void LookAtWatches();
// How many watched files that look stamps: those the kernel's events may miss.
int WatchesLookedAt();

}  // namespace platform::terminal

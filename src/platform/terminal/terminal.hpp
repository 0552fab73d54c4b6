// Inside the terminal backend: what the child runner needs of the console.
#pragma once

namespace platform::terminal {

// Hands the terminal back in the state tov found it (curses suspended), for a
// child program.
void Suspend();

// Takes the terminal again after a child program and repaints every cell.
void Resume();

}  // namespace platform::terminal

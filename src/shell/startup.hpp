// The program's entry and exit: the main sequence, start-up and shutdown, and the
// program-wide state they establish.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

inline std::uint16_t DisplayMode = 3;

// The command line as main received it (for StartUp).
inline int ArgumentCount = 0;
inline char** Arguments = nullptr;

// StartUp, the caller-list passes, Shutdown. Returns the exit code (never, in
// practice: Shutdown ends the process).
int MainSequence(int argc, char** argv);

// Finds the system directory, sets up the console and the program-wide state.
void StartUp();

// Puts the state of every module back to a fresh start: no BBS, nobody in memory,
// the list at its top, the default colours and the month names.
void ResetProgramState();

// Clears the screen, leaves the exit banner and ends with exit code 0.
[[noreturn]] void Shutdown();

// The copyright line of the exit banner and the marquee without CONFIG.BBS.
inline constexpr const char* CopyrightLine =
    "Copyright (c) 1991-2026 The tov developers. Free software.";

}  // namespace shell

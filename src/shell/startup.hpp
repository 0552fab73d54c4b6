// The program's entry and exit: the main sequence, start-up and shutdown, and the
// program-wide state they establish.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

struct ColourPair {
  int Foreground;
  int Background;
};

// The eleven named colour pairs of the screens.
struct ColourSchemeTable {
  ColourPair NameColour, DateColour, LogOnColour, LogOffColour, SpeedColour, LocalSpeedColour,
      ListColour, QuitPromptColour, ValueColour, YesColour, NoColour;
};

inline constexpr const char* ProgramVersion = "1.20";

inline std::string SystemDirectory;
inline std::uint16_t DisplayMode = 3;
inline ColourSchemeTable ColourScheme{};
inline bool MultiNode = false;
inline bool PasswordShown = false;

// The command line as main received it (for StartUp).
inline int ArgumentCount = 0;
inline char** Arguments = nullptr;

// StartUp, the caller-list passes, Shutdown. Returns the exit code (never, in
// practice: Shutdown ends the process).
int MainSequence(int argc, char** argv);

// Finds the system directory, sets up the console and the program-wide state.
void StartUp();

// Fills ColourScheme with the defaults.
void SetDefaultColours();

// Clears the screen, leaves the exit banner and ends with exit code 0.
[[noreturn]] void Shutdown();

// Sets a pair as the current colours (SetColours with its two numbers).
void UseColours(const ColourPair& pair);

// The copyright line of the exit banner and the marquee without CONFIG.BBS.
inline constexpr const char* CopyrightLine = "Copyright (c) 1991-2026 The tov developers. Free software.";

}  // namespace shell

// The named colour pairs of the screens.
#pragma once

namespace screen {

struct ColourPair {
  int Foreground;
  int Background;
};

// The eleven named colour pairs of the screens.
struct ColourSchemeTable {
  ColourPair NameColour, DateColour, LogOnColour, LogOffColour, SpeedColour, LocalSpeedColour,
      ListColour, QuitPromptColour, ValueColour, YesColour, NoColour;
};

inline ColourSchemeTable ColourScheme{};

// Fills ColourScheme with the defaults.
void SetDefaultColours();

// Sets a pair as the current colours (SetColours with its two numbers).
void UseColours(const ColourPair& pair);

}  // namespace screen

// PC text attributes to terminal colours.
#pragma once

#include <cstdint>

namespace platform {

// The ANSI colour number of a PC colour 0-7 (red and blue bits swapped).
int AnsiColour(int pcColour);

struct TerminalStyle {
  int Foreground = 7;  // ANSI colour number (0-15, or 0-7 with Bold on 8-colour terminals)
  int Background = 0;  // ANSI colour number 0-7
  bool Bold = false;
  bool Blink = false;
  bool Underline = false;
  bool Reverse = false;
  bool Dim = false;
};

// How a cell's attribute shows on a terminal with this many colours; 0 colours
// (or colour off) gives the monochrome rendering.
TerminalStyle StyleOf(std::uint8_t attribute, int colours);

}  // namespace platform

/*
 * Fills the shared ColourScheme table and hands a chosen pair on to SetColours. The table starts
 * out all zeros, so SetDefaultColours has to run before its pairs are used.
 */
#include "screen/colour_scheme.hpp"

#include "screen/toolkit.hpp"

namespace screen {

void SetDefaultColours() {
  ColourScheme.NameColour = {15, 0};
  ColourScheme.DateColour = {11, 0};
  ColourScheme.LogOnColour = {14, 0};
  ColourScheme.LogOffColour = {14, 0};
  ColourScheme.SpeedColour = {12, 0};
  ColourScheme.LocalSpeedColour = {4, 0};
  ColourScheme.ListColour = {15, 0};
  ColourScheme.QuitPromptColour = {4, 15};
  ColourScheme.ValueColour = {11, 0};
  ColourScheme.YesColour = {9, 0};
  ColourScheme.NoColour = {7, 0};
}

void UseColours(const ColourPair& pair) {
  SetColours(pair.Foreground, pair.Background);
}

}  // namespace screen

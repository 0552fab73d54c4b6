// PC attributes as terminal styles: the palette with red and blue swapped, bright
// colours on 16- and 8-colour terminals, blink, and the monochrome rendering.
#include "platform/attributes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(int attribute) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", attribute);
  return text;
}

TEST(Attributes, PcColoursInAnsiOrder) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(platform::AnsiColour(pc), ansi[pc]) << pc;
}

struct ColourCase {
  int Attribute;
  int Foreground, Background;
  bool Bold, Blink;
};

void ExpectColours(int colours, const std::vector<ColourCase>& cases) {
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(Hex(c.Attribute) + " on " + std::to_string(colours) + " colours");
    platform::TerminalStyle s = platform::StyleOf(static_cast<std::uint8_t>(c.Attribute), colours);
    EXPECT_EQ(s.Foreground, c.Foreground);
    EXPECT_EQ(s.Background, c.Background);
    EXPECT_EQ(s.Bold, c.Bold);
    EXPECT_EQ(s.Blink, c.Blink);
    EXPECT_FALSE(s.Underline || s.Reverse || s.Dim) << "monochrome styles in colour";
  }
}

TEST(Attributes, SixteenColourTerminalsTakeTheBrightColours) {
  const std::vector<ColourCase> cases = {
      {0x07, 7, 0, false, false},   // the normal attribute
      {0x1F, 15, 4, false, false},  // white on blue: the message text
      {0x1B, 14, 4, false, false},  // light cyan on blue: the message frame
      {0x08, 8, 0, false, false},   // the shadow: dark grey
      {0x4E, 11, 1, false, false},  // yellow on red
      {0x0C, 9, 0, false, false},   // light red
      {0x09, 12, 0, false, false},  // light blue
      {0x70, 0, 7, false, false},   // black on light grey
      {0x8E, 11, 0, false, true},   // blinking yellow (SetForeground 142)
      {0xF4, 1, 7, false, true},    // the background takes bits 4-6 only
  };
  ExpectColours(16, cases);
  ExpectColours(256, cases);
}

TEST(Attributes, EightColourTerminalsShowIntensityAsBold) {
  ExpectColours(8, {
                       {0x07, 7, 0, false, false},
                       {0x1F, 7, 4, true, false},
                       {0x1B, 6, 4, true, false},
                       {0x08, 0, 0, true, false},
                       {0x0E, 3, 0, true, false},
                       {0x04, 1, 0, false, false},
                       {0x8C, 1, 0, true, true},
                   });
}

TEST(Attributes, MonochromeAsOnAMonochromeAdapter) {
  struct Case {
    int Attribute;
    bool Bold, Underline, Reverse, Dim, Blink;
  };
  for (Case c :
       {Case{0x07, false, false, false, false, false}, Case{0x0F, true, false, false, false, false},
        Case{0x01, false, true, false, false, false}, Case{0x09, true, true, false, false, false},
        Case{0x70, false, false, true, false, false}, Case{0x78, true, false, true, false, false},
        Case{0x08, false, false, false, true, false}, Case{0x88, false, false, false, true, true},
        Case{0x87, false, false, false, false, true},
        Case{0x1F, true, false, false, false, false}}) {
    SCOPED_TRACE(Hex(c.Attribute));
    platform::TerminalStyle s = platform::StyleOf(static_cast<std::uint8_t>(c.Attribute), 0);
    EXPECT_EQ(s.Bold, c.Bold);
    EXPECT_EQ(s.Underline, c.Underline);
    EXPECT_EQ(s.Reverse, c.Reverse);
    EXPECT_EQ(s.Dim, c.Dim);
    EXPECT_EQ(s.Blink, c.Blink);
  }
}

}  // namespace

// The code page 437 table: the PC's glyphs, those of 1-31 and 127 included, and
// the way back for typed characters.
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CodePage437, GlyphsTheScreensUse) {
  struct Case {
    int Byte;
    char32_t Glyph;
  };
  for (Case c :
       {Case{0, U' '},       Case{1, U'☺'},   Case{7, U'•'},   Case{16, U'►'},  Case{24, U'↑'},
        Case{25, U'↓'},      Case{26, U'→'},  Case{27, U'←'},  Case{29, U'↔'},  Case{31, U'▼'},
        Case{127, U'⌂'},     Case{130, U'é'}, Case{156, U'£'}, Case{176, U'░'}, Case{177, U'▒'},
        Case{178, U'▓'},     Case{179, U'│'}, Case{180, U'┤'}, Case{186, U'║'}, Case{191, U'┐'},
        Case{192, U'└'},     Case{195, U'├'}, Case{196, U'─'}, Case{197, U'┼'}, Case{201, U'╔'},
        Case{205, U'═'},     Case{217, U'┘'}, Case{218, U'┌'}, Case{219, U'█'}, Case{223, U'▀'},
        Case{225, U'ß'},     Case{227, U'π'}, Case{248, U'°'}, Case{250, U'·'}, Case{254, U'■'},
        Case{255, U'\u00A0'}}) {
    EXPECT_EQ(platform::Cp437ToUnicode(static_cast<std::uint8_t>(c.Byte)), c.Glyph) << c.Byte;
  }
}

TEST(CodePage437, AsciiIsItselfAndNoByteShowsAsAControl) {
  for (int b = 32; b < 127; ++b)
    EXPECT_EQ(platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
  // Collects the glyphs met so far. The loop starts at 1 because byte 0 shows as a space, just as
  // 32 does, and would fail as a duplicate.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = platform::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(glyph, U' ') << b;
    // 0x7F to 0x9F are DEL and the C1 controls, which a terminal may obey instead of showing. The
    // range stops short of 0xA0, since byte 255 shows as that no-break space.
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << b;
    EXPECT_TRUE(seen.insert(glyph).second) << "two bytes show as one glyph: " << b;
  }
}

TEST(CodePage437, TypedCharactersFindTheirByte) {
  for (int b = 32; b < 256; ++b) {
    // Byte 127 shows as the house glyph, which counts with the control glyphs and is left out of
    // the round trip.
    if (b == 127) continue;
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(platform::UnicodeToCp437(platform::Cp437ToUnicode(byte)), byte) << b;
  }
  // 0 is the answer for a character without a byte, so a caller has to test for it before using
  // the result as a key.
  EXPECT_EQ(platform::UnicodeToCp437(U'€'), 0);
  EXPECT_EQ(platform::UnicodeToCp437(U'☺'), 0) << "control glyphs are never typed";
  EXPECT_EQ(platform::UnicodeToCp437(U'\t'), 0);
  EXPECT_EQ(platform::UnicodeToCp437(0x7F), 0);
}

}  // namespace

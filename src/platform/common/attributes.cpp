// PC text attributes as terminal styles: colour adapters by their palette, the
// monochrome adapter by intensity, underline and reverse video.
#include "platform/attributes.hpp"

namespace platform {
namespace {

constexpr std::uint8_t IntensityBit = 0x08;
constexpr std::uint8_t BlinkBit = 0x80;
constexpr std::uint8_t ShadowAttribute = 0x08;  // dark grey on black
constexpr int LightGrey = 7;
constexpr int MonochromeUnderline = 1;  // foreground 1 is underlined on a monochrome adapter

TerminalStyle MonochromeStyle(std::uint8_t attribute) {
  TerminalStyle style;
  style.Blink = (attribute & BlinkBit) != 0;
  if ((attribute & 0x7F) == ShadowAttribute) {
    style.Dim = true;
    return style;
  }
  style.Bold = (attribute & IntensityBit) != 0;
  style.Underline = (attribute & 0x07) == MonochromeUnderline;
  style.Reverse = ((attribute >> 4) & 0x07) == LightGrey;
  return style;
}

}  // namespace

int AnsiColour(int pcColour) {
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return ansi[pcColour & 7];
}

TerminalStyle StyleOf(std::uint8_t attribute, int colours) {
  if (colours < 8) return MonochromeStyle(attribute);
  TerminalStyle style;
  const bool bright = (attribute & IntensityBit) != 0;
  style.Foreground = AnsiColour(attribute & 0x07);
  if (bright) {
    if (colours >= 16)
      style.Foreground += 8;
    else
      style.Bold = true;
  }
  style.Background = AnsiColour((attribute >> 4) & 0x07);
  style.Blink = (attribute & BlinkBit) != 0;
  return style;
}

}  // namespace platform

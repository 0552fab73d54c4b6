// The caller-list screen. Each routine draws only its own cells, so a key redraws
// no more than it changes: a bar move two rows, a name scroll one, the marquee 39.
#include "callers/caller_screen.hpp"

#include <algorithm>
#include <string>

#include "callers/caller_file.hpp"
#include "platform/console.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"

namespace callers {
namespace {

constexpr int MarqueeWidth = 38;
constexpr int MarqueeColumn = 41;
constexpr int VisibleNameLength = 15;
constexpr int NameFieldPadding = 17;

// Code page 437 characters of the frame and the key bar.
constexpr char Vertical = '\xB3';
constexpr char UpArrow = '\x18';
constexpr char DownArrow = '\x19';

std::string Lines(int count) {
  return std::string(static_cast<std::size_t>(count), '\xC4');
}

// "│" followed by `count` horizontal lines and another "│".
std::string Joint(int count) {
  return Vertical + Lines(count) + Vertical;
}

// A caller slot's screen row: the newest caller (slot 15) on row 6, the oldest
// (slot 1) on row 20.
int ScreenRowOfSlot(int slot) {
  return 21 - slot;
}

// The slot of a bar row (1 is the newest caller, at the top of the list).
int SlotOfBarRow(int row) {
  return CallerSlots + 1 - row;
}

// The fields come from SLCALLER.BBS: control bytes in them show as glyphs.
void WriteField(int column, int row, FieldColours use, const screen::ColourPair& colours,
                const std::string& text) {
  if (use == FieldColours::Scheme) screen::UseColours(colours);
  screen::MoveCursor(column, row);
  screen::WriteGlyphs(text);
}

// Character `position` (from 1) of the text, a space where the text is too short.
char CharAtPosition(const std::string& text, std::size_t position) {
  return position >= 1 && position <= text.size() ? text[position - 1] : ' ';
}

// A field padded to its width, so a short (damaged) text still covers its columns.
std::string Padded(const std::string& text, std::size_t width) {
  std::string padded = text;
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

std::string VisibleName(const std::string& name) {
  std::size_t start = NameOffset <= 1 ? 0 : static_cast<std::size_t>(NameOffset - 1);
  std::string visible = start < name.size() ? name.substr(start, VisibleNameLength) : std::string();
  return "  " + Padded(visible, NameFieldPadding);
}

// DD.MM from MM-DD-YY.
std::string ShownDate(const std::string& date) {
  std::string shown = "  ";
  shown += CharAtPosition(date, 4);
  shown += CharAtPosition(date, 5);
  shown += '.';
  shown += CharAtPosition(date, 1);
  shown += CharAtPosition(date, 2);
  shown += ' ';
  return shown;
}

// Three-, four- and five-digit speeds all fill the nine columns 68 to 76.
std::string ShownSpeed(std::uint16_t speed) {
  std::string number = bbs::SpeedText(speed);
  if (speed == 0) return "  " + number + "  ";
  if (speed < 1000) return "   " + number + "   ";
  if (speed < 10000) return "   " + number + "  ";
  return "  " + number + "  ";
}

// The pieces of a bar row between and beside the fields.
void WriteConnectors(int row) {
  screen::MoveCursor(2, row);
  screen::WriteText(Lines(2) + Vertical);
  screen::MoveCursor(24, row);
  screen::WriteText(Joint(3));
  for (int column : {37, 50, 64}) {
    screen::MoveCursor(column, row);
    screen::WriteText(Joint(2));
  }
  screen::MoveCursor(77, row);
  screen::WriteText(Vertical + Lines(2));
}

void BlankConnectors(int row) {
  screen::MoveCursor(2, row);
  screen::WriteText(' ', 3);
  screen::MoveCursor(24, row);
  screen::WriteText(' ', 5);
  for (int column : {37, 50, 64}) {
    screen::MoveCursor(column, row);
    screen::WriteText(' ', 4);
  }
  screen::MoveCursor(77, row);
  screen::WriteText(' ', 3);
}

void DrawHeader() {
  screen::SetColours(9, 0);
  screen::MoveCursor(2, 3);
  screen::WriteText(Lines(2) + Vertical);
  screen::MoveCursor(13, 3);
  screen::WriteText(Joint(14));
  for (int column : {37, 50, 64}) {
    screen::MoveCursor(column, 3);
    screen::WriteText(Joint(2));
  }
  screen::MoveCursor(77, 3);
  screen::WriteText(Vertical + Lines(2));

  screen::SetColours(15, 1);
  const std::pair<int, const char*> labels[] = {
      {5, "  Name  "}, {29, "  Date  "}, {41, "  LogOn  "}, {54, "  LogOff  "}, {68, "  Speed  "}};
  for (const auto& [column, label] : labels) {
    screen::MoveCursor(column, 3);
    screen::WriteText(label);
  }
}

}  // namespace

void DrawTitleBar() {
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
  screen::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
  screen::ClearWindow();
  if (screen::ColourMode) screen::SetBackground(7);
  screen::MoveCursor(2, 1);
  screen::WriteColour(1, " Tarnwick Last Caller Utility v ");
  screen::WriteColour(0, TOV_VERSION);
  screen::WriteColour(8, std::string(" ") + Vertical + " ");
  DrawMarquee(1, 15, 0);
}

void DrawMarquee(int foreground, int background, int dash) {
  screen::HighIntensity();
  screen::SetColours(foreground, background);
  screen::MoveCursor(MarqueeColumn, 1);
  for (int i = MarqueeStart; i < MarqueeStart + MarqueeWidth; ++i) {
    char c = CharAtPosition(MarqueeText, static_cast<std::size_t>(std::max(i, 0)));
    if (c != '-') {
      screen::WriteGlyphs(std::string(1, c));  // the BBS's and sysop's names, as stored
      continue;
    }
    if (screen::ColourMode)
      screen::SetForeground(dash);
    else
      screen::LowIntensity();
    screen::WriteText("-");
    if (screen::ColourMode)
      screen::SetForeground(foreground);
    else
      screen::HighIntensity();
  }
  screen::WriteText(" ");
}

void ScrollMarqueeLeft() {
  MarqueeStart = MarqueeStart > 5 ? MarqueeStart - 5 : 1;
  DrawMarquee(1, 15, 0);
}

void ScrollMarqueeRight() {
  int length = static_cast<int>(MarqueeText.size());
  MarqueeStart = MarqueeStart < length - 42 ? MarqueeStart + 5 : length - 37;
  // A text shorter than the window (never made by node preparation) stays at 1.
  if (MarqueeStart < 1) MarqueeStart = 1;
  DrawMarquee(1, 15, 0);
}

void DrawKeyBar() {
  screen::MoveCursor(2, 25);
  screen::ClearToLineEnd();
  const std::pair<int, std::string> pieces[] = {
      {4, std::string(" ") + UpArrow},
      {5, " Move Up "},
      {8, std::string(1, Vertical)},
      {4, std::string(" ") + DownArrow},
      {5, " Move Down "},
      {8, std::string(1, Vertical)},
      {4, " Enter"},
      {5, " View User "},
      {8, std::string(1, Vertical)},
      {4, " Esc"},
      {5, " Exit "},
      {8, std::string(1, Vertical)},
      {5, " Date   .   Time   :   "},
  };
  for (const auto& [foreground, text] : pieces) screen::WriteColour(foreground, text);
}

void DrawListFrame() {
  DrawTitleBar();
  DrawKeyBar();
  DrawHeader();
  screen::LowIntensity();
}

// Each field in its scheme colour on a colour screen, in the colours set otherwise.
FieldColours RowColours() {
  return screen::ColourMode ? FieldColours::Scheme : FieldColours::AsSet;
}

void DrawCallerRow(int slot, FieldColours use) {
  if (slot < 1 || slot > CallerSlots) return;
  const CallerRecord& caller = CallerTable[static_cast<std::size_t>(slot)];
  const screen::ColourSchemeTable& scheme = screen::ColourScheme;
  int row = ScreenRowOfSlot(slot);
  WriteField(5, row, use, scheme.NameColour, VisibleName(caller.Name));
  WriteField(29, row, use, scheme.DateColour, ShownDate(caller.Date));
  WriteField(41, row, use, scheme.LogOnColour, "  " + Padded(caller.LogOn, LogOnWidth) + "  ");
  WriteField(54, row, use, scheme.LogOffColour, "   " + Padded(caller.LogOff, LogOffWidth) + "  ");
  WriteField(68, row, use, caller.Speed == 0 ? scheme.LocalSpeedColour : scheme.SpeedColour,
             ShownSpeed(caller.Speed));
}

void DrawCallerRows() {
  screen::LowIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
  for (int slot = CallerSlots; slot >= 16 - CallerCount; --slot) DrawCallerRow(slot, RowColours());
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ListColour);
}

void DrawBar(int row) {
  int slot = SlotOfBarRow(row);
  if (!screen::ColourMode) {
    // Reverse video as well as brightness: many terminals draw bold in the
    // same weight as normal text, which would leave the bar invisible.
    screen::SetBackground(7);
    screen::HighIntensity();
    DrawCallerRow(slot, FieldColours::AsSet);
    screen::SetBackground(0);
    return;
  }
  screen::SetColours(12, 0);
  WriteConnectors(row + 5);
  screen::SetColours(15, 4);
  // All five fields keep 15 on 4.
  DrawCallerRow(slot, FieldColours::AsSet);
  screen::UseColours(screen::ColourScheme.ListColour);
}

void EraseBar(int row) {
  int slot = SlotOfBarRow(row);
  if (!screen::ColourMode) {
    screen::LowIntensity();
    DrawCallerRow(slot, FieldColours::AsSet);
    screen::HighIntensity();
    return;
  }
  screen::SetColours(12, 0);
  BlankConnectors(row + 5);
  DrawCallerRow(slot, FieldColours::Scheme);
}

void DrawCallerScreen() {
  DrawListFrame();
  DrawCallerRows();
  if (CallerCount > 0) DrawBar(SelectedRow);
}

}  // namespace callers

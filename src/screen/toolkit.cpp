// Colours, boxes, screen copies, the key reader and the message boxes.
#include "screen/toolkit.hpp"

#include <cstring>
#include <map>

#include "platform/console.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"

namespace screen {

namespace {

// The time the clock shows on the screen, as ShowClock drew it last.
int ClockDrawn() {
  return ClockHourOfMonth * 60 + ClockMinute;
}

// What the clock showed when each screen copy was taken.
std::map<const ScreenCopy*, int> ClockWhenCopied;

}  // namespace

namespace {

// Draws coloured text, boxes and shadows, saves and restores whole screens, and turns console
// characters into single KeyCode numbers. Text goes through the console layer's cursor and current
// attribute, while shadows and screen copies touch platform::ScreenMemory directly. AskKey ties
// the parts together: it saves the screen, draws a box, waits for a key and puts the screen back.
// SaveScreen and RestoreScreen use the two buffers here and do nothing while the slots are null,
// that is before TakeScreenSlots or after GiveBackScreenSlots.
ScreenCopy SlotBuffers[2];

void PutChar(int column, int row, std::uint8_t character) {
  MoveCursor(column, row);
  WriteText(std::string_view(reinterpret_cast<const char*>(&character), 1));
}

// The colours (in colour mode) and the place of a write that follows.
void MoveWithColours(int column, int row, int foreground, int background) {
  if (ColourMode) {
    SetBackground(background);
    SetForeground(foreground);
  }
  MoveCursor(column, row);
}

// Waits for any key without drawing the clock.
int WaitAnyKey() {
  int key;
  // Whatever differs from NoKey ends the wait, a Scroll Lock change included. ReadKeyCode sleeps
  // while nothing is waiting, so the empty body does not spin.
  while ((key = ReadKeyCode()) == NoKey) {
  }
  return key;
}

}  // namespace

void TakeScreenSlots() {
  ScreenSlot[1] = &SlotBuffers[0];
  ScreenSlot[2] = &SlotBuffers[1];
}

void GiveBackScreenSlots() noexcept {
  ScreenSlot[1] = nullptr;
  ScreenSlot[2] = nullptr;
}

void SetColours(int foreground, int background) {
  if (!ColourMode) return;
  SetForeground(foreground);
  SetBackground(background);
}

void WriteColour(int foreground, const std::string& text) {
  if (ColourMode) SetForeground(foreground);
  WriteText(text);
}

void WriteAt(int column, int row, int foreground, int background, const std::string& text) {
  MoveWithColours(column, row, foreground, background);
  WriteText(text);
}

void WriteDataAt(int column, int row, int foreground, int background, const std::string& text) {
  MoveWithColours(column, row, foreground, background);
  WriteGlyphs(text);
}

void SetCursorShape(int shape) {
  if (shape >= 1 && shape <= 3) platform::ShowCursorShape(shape);
}

void DrawBox(int left, int top, int right, int bottom) {
  // The temporary window limits the clearing to the box's rectangle. The whole screen must be the
  // window again before the border is drawn, because MoveCursor counts from the window's corner.
  // The fill and border take the current attribute, so callers set the colours first.
  SetWindow(left, top, right, bottom);
  ClearWindow();
  SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
  PutChar(left, top, 218);
  PutChar(right, top, 191);
  PutChar(left, bottom, 192);
  PutChar(right, bottom, 217);
  for (int column = left + 1; column <= right - 1; ++column) {
    PutChar(column, top, 196);
    PutChar(column, bottom, 196);
  }
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutChar(left, row, 179);
    PutChar(right, row, 179);
  }
  DrawShadow(left, top, right, bottom);
}

void DrawShadow(int left, int top, int right, int bottom) {
  auto darken = [](int column, int row) {
    // Boxes leave room for their shadow; a cell off the screen is simply not there.
    if (column < 1 || column > platform::ScreenColumns || row < 1 || row > platform::ScreenRows)
      return;
    // A cell is a character byte followed by its attribute byte. Changing the attribute alone to
    // 8, dark grey on black, leaves the covered text in place.
    platform::ScreenMemory[platform::CellIndex(column, row) + 1] = 8;
  };
  // The shadow lies two columns right and one row down: for a box from 15,7 to 65,23 it covers
  // columns 17 to 67 of row 24, and columns 66 and 67 of rows 8 to 24.
  for (int column = left + 2; column <= right + 2; ++column) darken(column, bottom + 1);
  for (int row = top + 1; row <= bottom + 1; ++row) {
    darken(right + 1, row);
    darken(right + 2, row);
  }
}

void DrawTitledBox(int left, int top, int right, int bottom, const std::string& title) {
  DrawBox(left, top, right, bottom);
  PutChar(left + 7, top, 180);
  // With left at 10 and a title of five characters, the end pieces stand at columns 17 and 23 and
  // the title fills 18 to 22.
  PutChar(left + 8 + static_cast<int>(title.size()), top, 195);
  MoveCursor(left + 8, top);
  if (ColourMode)
    SetForeground(0);
  else
    LowIntensity();
  WriteText(title);
  // High intensity is set again for later writes. In colour mode the foreground stays 0, so a
  // caller must choose its own before writing on.
  if (!ColourMode) HighIntensity();
}

void SaveScreenTo(ScreenCopy& copy) {
  std::memcpy(copy.data(), platform::ScreenMemory, platform::ScreenBytes);
  ClockWhenCopied[&copy] = ClockDrawn();
}

void RestoreScreenFrom(const ScreenCopy& copy) {
  std::memcpy(platform::ScreenMemory, copy.data(), platform::ScreenBytes);
  // The copy brings back the clock as it was when it was taken; when it has
  // been drawn with another time since, it is drawn afresh at its next turn,
  // not only once the minute changes again.
  auto taken = ClockWhenCopied.find(&copy);
  if (taken != ClockWhenCopied.end() && taken->second != ClockDrawn()) ClockRedraw = true;
}

void SaveScreen(int slot) {
  if ((slot == 1 || slot == 2) && ScreenSlot[slot]) SaveScreenTo(*ScreenSlot[slot]);
}

void RestoreScreen(int slot) {
  if ((slot == 1 || slot == 2) && ScreenSlot[slot]) RestoreScreenFrom(*ScreenSlot[slot]);
}

int ReadKeyCode() {
  // A Scroll Lock change is reported ahead of a waiting key, which stays queued for the next call.
  bool scrollLock = platform::ScrollLockOn();
  if (scrollLock != ScrollLockState) {
    ScrollLockState = scrollLock;
    return ScrollLockChanged;
  }
  if (!KeyWaiting()) {
    // A polling loop calls again at once: sleep here until a key or the next second.
    platform::IdleUntilKeyOrNextSecond();
    scrollLock = platform::ScrollLockOn();
    if (scrollLock != ScrollLockState) {
      ScrollLockState = scrollLock;
      return ScrollLockChanged;
    }
    if (!KeyWaiting()) return NoKey;
  }
  std::uint8_t c = ReadChar();
  if (c != 0) return c;
  // Adding 255 keeps extended keys clear of the plain characters 1 to 255: Up, with scan code 72,
  // becomes 327. A 0 with nothing behind it is returned as 0.
  if (KeyWaiting()) return 255 + ReadChar();
  return 0;
}

int AskKey(const std::string& message) {
  std::string text = message.substr(0, MessageMaxLength);
  // The longest text, 73 characters, gives a half of 36: the box runs from column 2 to 78 and its
  // shadow ends at column 80.
  int half = static_cast<int>(text.size()) / 2;
  // Message boxes have their own copy, so one shown over a window does not overwrite the screen
  // that window saved in a slot.
  SaveScreenTo(MessageScreen);
  SetColours(11, 1);
  DrawBox(38 - half, 10, 42 + half, 14);
  WriteDataAt(40 - half, 12, 15, 1, text);
  int key = WaitAnyKey();
  RestoreScreenFrom(MessageScreen);
  return key;
}

std::string FitMessage(const std::string& text) {
  if (text.size() <= MessageMaxLength) return text;
  // Three dots and the last 70 characters make exactly 73.
  return "..." + text.substr(text.size() - (MessageMaxLength - 3));
}

void ShowMessage(const std::string& text) {
  AskKey(text);
}

}  // namespace screen

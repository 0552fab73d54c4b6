// Colours, boxes with shadows, screen copies, the key reader and message boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.hpp"

namespace screen {

using ScreenCopy = std::array<std::uint8_t, platform::ScreenBytes>;

// KeyCode values.
constexpr int NoKey = -1;
constexpr int ScrollLockChanged = 512;
constexpr int KeyBackspace = 8, KeyEnter = 13, KeyEsc = 27, KeySpace = 32;
constexpr int KeyAltU = 277, KeyAltP = 280, KeyAltA = 285, KeyAltD = 287, KeyAltF = 288,
              KeyAltN = 304;
constexpr int KeyF1 = 314, KeyF2 = 315, KeyF3 = 316, KeyF8 = 321, KeyF9 = 322, KeyF10 = 323;
constexpr int KeyHome = 326, KeyUp = 327, KeyPgUp = 328, KeyLeft = 330, KeyRight = 332;
constexpr int KeyEnd = 334, KeyDown = 335, KeyPgDn = 336, KeyDel = 338;
constexpr int KeyShiftF1 = 339, KeyShiftF2 = 340, KeyShiftF3 = 341;
constexpr int KeyCtrlF1 = 349, KeyCtrlF2 = 350, KeyCtrlF3 = 351;
constexpr int KeyAltF1 = 359, KeyAltF2 = 360, KeyAltF3 = 361;
constexpr int KeyCtrlLeft = 370, KeyCtrlRight = 371;

// The Scroll Lock state last seen by ReadKeyCode.
inline bool ScrollLockState = false;

// The two screen slots of the windows, and the message boxes' own copy.
inline ScreenCopy* ScreenSlot[3] = {nullptr, nullptr, nullptr};
inline ScreenCopy MessageScreen{};

// Takes and gives back the two slot buffers.
void TakeScreenSlots();
void GiveBackScreenSlots() noexcept;

void SetColours(int foreground, int background);
void WriteColour(int foreground, const std::string& text);
void WriteAt(int column, int row, int foreground, int background, const std::string& text);
// WriteAt for text read from the BBS's files: every byte shows as its glyph.
void WriteDataAt(int column, int row, int foreground, int background, const std::string& text);
// Shape 1 block, 2 underline, 3 hidden.
void SetCursorShape(int shape);
void DrawBox(int left, int top, int right, int bottom);
void DrawShadow(int left, int top, int right, int bottom);
void DrawTitledBox(int left, int top, int right, int bottom, const std::string& title);
void SaveScreenTo(ScreenCopy& copy);
void RestoreScreenFrom(const ScreenCopy& copy);
void SaveScreen(int slot);
void RestoreScreen(int slot);

// The next KeyCode, or -1 when none is waiting (512 for a Scroll Lock change).
// Between turns of a polling loop it sleeps until a key or the next second.
int ReadKeyCode();

// The widest message text: the widest box that still leaves room for its shadow.
constexpr std::size_t MessageMaxLength = 73;

// A message that would not fit its box loses its start (a long path goes first,
// the reason at the end stays).
std::string FitMessage(const std::string& text);

// A centred box with the text (each byte shown as its glyph, since messages
// carry names and paths); waits for any key.
void ShowMessage(const std::string& text);
// The same, returning the KeyCode that ended the wait.
int AskKey(const std::string& text);

}  // namespace screen

// The status-line question, the in-window message, the clock and the field editor.
#include "screen/prompts.hpp"

#include "platform/clock.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"

namespace screen {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

void WritePadded(const std::string& text, int width) {
  WriteText(text);
  int pad = width - static_cast<int>(text.size());
  if (pad > 0) WriteText(' ', pad);
}

}  // namespace

bool AskYesNo(const std::string& question, char first, char second) {
  first = Upper(first);
  std::string prompt = " " + question + " (" + first + "/" + second + ") ";
  second = Upper(second);
  int length = static_cast<int>(prompt.size());
  MoveCursor(2, 25);
  WriteText(prompt);
  WriteText(' ', 78 - length);
  char answer;
  for (;;) {
    MoveCursor(length + 1, 25);
    answer = Upper(static_cast<char>(ReadChar()));
    if (answer == 13) answer = first;
    if (answer == first || answer == second) break;
  }
  MoveCursor(2, 25);
  WriteText(' ', 78);
  return answer == first;
}

void WindowMessage(int column, int row, int foreground, int background, const std::string& text) {
  WriteAt(column + 2, row + 2, foreground + 128, background, text);
  for (;;) {
    ShowClock(63, 25, 4, 15);
    int key = ReadKeyCode();
    if (key == KeyEnter || key == KeyEsc) return;
  }
}

void ShowClock(int column, int row, int foreground, int background) {
  platform::DateTime now = platform::Now();
  if (now.Minute == ClockMinute && !ClockRedraw) return;
  HighIntensity();
  SetColours(foreground, background);
  MoveCursor(column, row);
  WriteText(TwoDigits(now.Day) + "." + TwoDigits(now.Month));
  MoveCursor(column + 11, row);
  WriteText(TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute));
  ClockMinute = now.Minute;
  ClockRedraw = false;
}

std::string EditField(const std::string& defaultText, int column, int row, int width,
                      int foreground, int background) {
  // A default wider than the field is shown and edited only as far as the field goes.
  std::string text = defaultText.substr(0, static_cast<std::size_t>(width > 0 ? width : 0));
  const std::string saved = defaultText;
  std::size_t point = 0;
  bool firstKey = true;
  bool done = false;
  FieldEscaped = false;
  const std::size_t limit = static_cast<std::size_t>(width > 0 ? width : 0);
  while (!done) {
    MoveCursor(column, row);
    SetBackground(background);
    SetForeground(foreground);
    WritePadded(text, width);
    MoveCursor(column + static_cast<int>(point), row);
    std::uint8_t c = ReadChar();
    if (c >= 32) {
      if (firstKey) {
        text.clear();
        point = 0;
      }
      if (text.size() < limit) {
        text.insert(point, 1, static_cast<char>(c));
        ++point;
      }
    } else if (c == 8) {
      if (point > 0) {
        text.erase(point - 1, 1);
        --point;
      }
    } else if (c == 13) {
      MoveCursor(column, row);
      WritePadded(text, width);
      done = true;
    } else if (c == 27) {
      text = saved;
      FieldEscaped = true;
      done = true;
    } else if (c == 0) {
      switch (ReadChar()) {
        case 75:
          if (point > 0) --point;
          break;
        case 77:
          if (point < text.size()) ++point;
          break;
        case 71:
          point = 0;
          break;
        case 79:
          point = text.size();
          break;
        case 83:
          if (point < text.size()) text.erase(point, 1);
          break;
        default:
          break;
      }
    }
    firstKey = false;
  }
  NormalAttribute();
  return text;
}

}  // namespace screen

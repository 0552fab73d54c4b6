// Starting the user editor MOX.EXE, for one user or to raise new users' levels.
#include "editor/user_editor.hpp"

#include <optional>
#include <string>

#include "bbs/state.hpp"
#include "platform/child.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"

namespace editor {
namespace {

constexpr const char* EditorFileName = "MOX.EXE";
constexpr const char* UpdateListName = "MOX.SEC";
constexpr int NormalCursor = 2;
constexpr int HiddenCursor = 3;

// The level field and its box.
constexpr int BoxLeft = 15, BoxTop = 5, BoxRight = 59, BoxBottom = 9;
constexpr int FieldColumn = 53, FieldRow = 7, FieldWidth = 5;
constexpr const char* FieldDefault = "0";
// Levels are signed 16-bit numbers.
constexpr long LevelLimit = 32768;

void ShowLoadingScreen() {
  screen::SetColours(15, 0);
  screen::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
  screen::ClearWindow();
  screen::WriteText("Please wait - loading Mox...\r\n");
}

int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9')
    digit = c - '0';
  else if (c >= 'a' && c <= 'f')
    digit = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    digit = c - 'A' + 10;
  return digit < base ? digit : -1;
}

// The level the field's text gives: leading blanks, an optional sign, then
// decimal digits or '$' and hexadecimal digits, nothing else. The value is taken
// as it is written ($8000 is 32768, too big, not -32768), and it must fit a
// signed 16-bit level.
bool LevelFromText(const std::string& text, int& level) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  long value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    value = value * base + digit;
    if (value > LevelLimit) return false;  // already out of range; stops any overflow
  }
  if (negative) value = -value;
  if (value >= LevelLimit || value < -LevelLimit) return false;
  level = static_cast<int>(value);
  return true;
}

// Asks for the level in the box; the text as the sysop left it, none after Esc.
// (Esc gives the field's "0" back, but the sysop who presses it means to cancel,
// not to run the editor with level 0.)
std::optional<std::string> AskLevelText(bool listExists) {
  screen::SaveScreen(1);
  screen::SetColours(15, 1);
  screen::DrawBox(BoxLeft, BoxTop, BoxRight, BoxBottom);
  if (!listExists) screen::WriteAt(25, BoxBottom, 15, 4, " MOX.SEC does NOT exist! ");
  screen::WriteAt(17, FieldRow, 14, 1, "Raise new users' security levels TO");
  screen::SetCursorShape(NormalCursor);
  std::string text = screen::EditField(FieldDefault, FieldColumn, FieldRow, FieldWidth, 11, 1);
  const bool cancelled = screen::FieldEscaped;
  screen::SetCursorShape(HiddenCursor);
  screen::RestoreScreen(1);
  if (cancelled) return std::nullopt;
  return text;
}

}  // namespace

void StartUserEditor(const std::string& arguments) {
  screen::SaveScreen(1);
  ShowLoadingScreen();
  std::string program = platform::FindProgram(EditorFileName);
  if (program.empty()) {
    screen::ShowMessage("Mox not found on path I guess.");
  } else {
    // The loading notice goes out before the editor takes the terminal.
    platform::Flush();
    std::string failure = platform::RunChild(program, arguments);
    // The editor's exit code is its own business; only a failed start is told.
    if (!failure.empty()) screen::ShowMessage("Mox could not be started: " + failure);
  }
  screen::RestoreScreen(1);
  screen::SetCursorShape(HiddenCursor);
}

void RaiseNewUserLevels() {
  screen::FileExists(bbs::SystemFile(UpdateListName));
  const bool listExists = screen::FileFound;
  const std::optional<std::string> text = AskLevelText(listExists);
  int level = 0;
  if (!text || !LevelFromText(*text, level)) return;
  // The list as it is now, not as it was when the box opened: the BBS or the
  // editor may have made or removed it while the level was typed.
  screen::FileExists(bbs::SystemFile(UpdateListName));
  if (screen::FileFound || level > bbs::NewUserLevel) StartUserEditor("-S" + *text);
}

}  // namespace editor

// The user record screen: title bar, 33 labelled fields and the key bar.
#include "users/user_screen.hpp"

#include <cstdint>
#include <string>

#include "bbs/state.hpp"
#include "bbs/user_facts.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "users/user_file.hpp"

namespace users {
namespace {

// Column and Row are screen cells counted from 1. Each value is written separately at a column
// constant below, so moving or lengthening a label means changing its constant too.
struct Label {
  const char* Text;
  int Column;
  int Row;
};

// Drawn in this order, all in 15 on 0.
constexpr Label Labels[] = {
    {"User's Name  :", 3, 3},
    {"Domicile     :", 3, 4},
    {"Password     :", 3, 5},
    {"Data Number  :", 3, 6},
    {"Voice Number :", 3, 7},
    {"Times On-Line   :", 3, 9},
    {"Messages Posted :", 3, 10},
    {"Highest Read    :", 3, 11},
    {"Uploads   :", 3, 13},
    {"Downloads :", 3, 14},
    {"Today Kb  :", 3, 15},
    {"Security Level :", 3, 18},
    {"A Flags :", 3, 20},
    {"B Flags :", 3, 21},
    {"C Flags :", 3, 22},
    {"D Flags :", 3, 23},
    {"Deleted            :", 48, 3},
    {"No-Kill            :", 48, 4},
    {"Screen clears      :", 48, 5},
    {"More Prompt        :", 48, 6},
    {"Ignore DL Hours    :", 48, 7},
    {"ANSI Graphics      :", 48, 8},
    {"Full Screen Editor :", 48, 9},
    {"Mail Check         :", 48, 10},
    {"New Files Check    :", 48, 11},
    {"No Download Ratio  :", 48, 12},
    {"Full Screen Viewer :", 48, 13},
    {"Birthday      :", 48, 16},
    {"Age           :", 48, 17},
    {"Sex           :", 48, 18},
    {"Language      :", 48, 19},
    {"Screen Length :", 48, 20},
    {"In Bank   :", 3, 16},
};
constexpr int LabelForeground = 15;
constexpr int LabelBackground = 0;

// Each value column leaves one blank after the colon of its labels. "User's Name  :" is 14
// characters from column 3, so it ends in column 16 and its value starts in 18.
constexpr int ValueColumn = 18;
constexpr int PasswordRow = 5;
constexpr int CountColumn = 21;
constexpr int TransferColumn = 15;
constexpr int LevelColumn = 20;
constexpr int FlagColumn = 13;
constexpr int FlagRow = 20;
constexpr int SettingColumn = 69;
constexpr int PersonalColumn = 64;
// Bits 0 to 6 of UserSettings, on rows 3 to 9; the Yes/No rows from 10 on come from the extended
// record.
constexpr int SettingsShown = 7;
constexpr char FlagSet = 'X';
constexpr char FlagClear = '\xC4';  // ─

using bbs::BitSet;

// Needed again after WriteTransferWord or WriteYesNo, which leave their own colours in use.
void UseValueColour() {
  screen::HighIntensity();
  screen::UseColours(screen::ColourScheme.ValueColour);
}

// A value from the user base: control bytes in it show as glyphs.
void WriteAtCursor(int column, int row, const std::string& text) {
  // Sets no colour itself: the caller chooses it first.
  screen::MoveCursor(column, row);
  screen::WriteGlyphs(text);
}

// The words around the transfer numbers: low intensity, YesColour.
void WriteTransferWord(const std::string& word) {
  screen::LowIntensity();
  screen::UseColours(screen::ColourScheme.YesColour);
  screen::WriteText(word);
}

// "12 files, 345 kBs": a plural "s" unless the count is exactly 1.
void WriteTransferLine(int row, unsigned files, unsigned kilobytes) {
  // Numbers and words alternate between two colours, so each number sets the value colour anew.
  // With 1 file and 0 kilobytes the line reads "1 file, 0 kBs". It ends in YesColour.
  screen::MoveCursor(TransferColumn, row);
  UseValueColour();
  screen::WriteText(std::to_string(files));
  WriteTransferWord(files == 1 ? " file" : " files");
  WriteTransferWord(", ");
  UseValueColour();
  screen::WriteText(std::to_string(kilobytes));
  WriteTransferWord(kilobytes == 1 ? " kB" : " kBs");
}

// Draws the whole table whether or not an extended record is loaded; without one, labels such as
// "Birthday" and "Language" stay without a value.
void DrawLabels() {
  screen::LowIntensity();
  for (const Label& label : Labels) {
    screen::SetColours(LabelForeground, LabelBackground);
    screen::MoveCursor(label.Column, label.Row);
    screen::WriteText(label.Text);
  }
}

void DrawUserValues() {
  const UserRecord& user = CurrentUser;
  UseValueColour();
  WriteAtCursor(ValueColumn, 3, user.UserName + " (" + std::to_string(UserRecordNumber) + ")");
  WriteAtCursor(ValueColumn, 4, user.Domicile);
  // Leaves ValueColour in use, so the values that follow need no new call.
  ShowPassword(users::PasswordShown);
  WriteAtCursor(ValueColumn, 6, user.DataNumber);
  WriteAtCursor(ValueColumn, 7, user.VoiceNumber);
  WriteAtCursor(CountColumn, 9, std::to_string(user.TimesOnLine));
  WriteAtCursor(CountColumn, 10, std::to_string(user.MessagesPosted));
  WriteAtCursor(CountColumn, 11, std::to_string(user.HighestRead));
  WriteTransferLine(13, user.Uploads, user.UploadKb);
  WriteTransferLine(14, user.Downloads, user.DownloadKb);
  // WriteTransferLine ended in the colour of its words.
  UseValueColour();
  WriteAtCursor(TransferColumn, 15, std::to_string(user.TodayKb));
  // NewUserLevel is signed and SecurityLevel unsigned: compared as numbers.
  std::string level = std::to_string(user.SecurityLevel);
  if (static_cast<int>(user.SecurityLevel) == bbs::NewUserLevel) level += " (new user) ";
  WriteAtCursor(LevelColumn, 18, level);
}

void DrawFlags() {
  for (int set = 0; set < 4; ++set) {
    for (int bit = 0; bit < 8; ++bit) {
      // One row per flag set and one column per bit: set 2, bit 5 lands in column 18 of row 22,
      // the "C Flags" row. Clear flags are drawn too, so all eight places of a set show.
      screen::MoveCursor(FlagColumn + bit, FlagRow + set);
      if (BitSet(CurrentUser.UserFlags[static_cast<std::size_t>(set)], bit)) {
        screen::HighIntensity();
        screen::UseColours(screen::ColourScheme.YesColour);
        screen::WriteText(std::string(1, FlagSet));
      } else {
        screen::LowIntensity();
        screen::UseColours(screen::ColourScheme.NoColour);
        screen::WriteText(std::string(1, FlagClear));
      }
    }
  }
}

void DrawSettings() {
  for (int bit = 0; bit < SettingsShown; ++bit) {
    screen::MoveCursor(SettingColumn, 3 + bit);
    WriteYesNo(BitSet(CurrentUser.UserSettings, bit));
  }
}

// The language as far as it fits on its row, so a long one never wraps onto the
// rows below.
std::string LanguageShown(const std::string& language) {
  // Both end columns count, hence the + 1: on 80 columns, 80 - 64 + 1 leaves 17 characters.
  return screen::Cut(language,
                     static_cast<std::size_t>(platform::ScreenColumns - PersonalColumn + 1));
}

// Runs only with ExtRecordLoaded set, as CurrentUserExt may otherwise hold another caller's
// record. The first two values rely on the caller having set the value colour.
void DrawExtValues() {
  const UserExtRecord& ext = CurrentUserExt;
  WriteAtCursor(TransferColumn, 16, std::to_string(ext.Bank));
  WriteAtCursor(PersonalColumn, 16, ext.Birthday);
  // The rows follow the order of ExtSettingNames, which must therefore match the labels from "Mail
  // Check" down.
  int row = 10;
  for (const bbs::SettingName& setting : bbs::ExtSettingNames) {
    screen::MoveCursor(SettingColumn, row++);
    WriteYesNo(BitSet(ext.ExtSettings, setting.Bit));
  }
  UseValueColour();
  WriteAtCursor(PersonalColumn, 18, BitSet(ext.ExtSettings, bbs::FemaleBit) ? "Female" : "Male");
  WriteAtCursor(PersonalColumn, 19, LanguageShown(ext.Language));
}

// The caller's name is the Name of the CallerRecord that the list row shows; a
// row outside the list shows nobody.
std::string CallerNameOfRow(int row) {
  // The list runs against the table: row 1 reads entry CallerSlots and the last row reads entry 1.
  // The check keeps the index within that range before it becomes unsigned.
  if (row < 1 || row > callers::CallerSlots) return {};
  return callers::CallerTable[static_cast<std::size_t>(callers::CallerSlots + 1 - row)].Name;
}

}  // namespace

// Gets the caller's record into memory first and draws only once that has worked, so a failed
// lookup leaves the screen as it was. UserNotFound is only set here, not cleared on success.
void ShowUserRecord(int row) {
  std::string name = CallerNameOfRow(row);
  // An empty name would equal an empty LoadedUserName and show whatever is in
  // memory; such a caller is not in the user base.
  if (name.empty()) {
    UserNotFound = true;
    return;
  }
  // The one-entry memory serves only while the user base is as it was read.
  if ((name != LoadedUserName || !LoadedUserUpToDate()) && !FindUser(name)) {
    UserNotFound = true;
    return;
  }
  callers::DrawTitleBar();
  DrawUserKeyBar();
  DrawLabels();
  DrawUserValues();
  DrawFlags();
  DrawSettings();
  UseValueColour();
  // The age worked out from the birthday replaces the stored one in CurrentUser; without an
  // extended record the stored age is shown. AgeFromBirthday stays within 0..255, so the cast
  // loses nothing.
  if (ExtRecordLoaded)
    CurrentUser.Age = static_cast<std::uint8_t>(AgeFromBirthday(CurrentUserExt.Birthday));
  WriteAtCursor(PersonalColumn, 17, std::to_string(CurrentUser.Age));
  WriteAtCursor(PersonalColumn, 20, std::to_string(CurrentUser.ScreenLength));
  if (ExtRecordLoaded) DrawExtValues();
}

// Can redraw the password alone. There is one star per character, so either form covers the other
// exactly. PasswordShown is left to the caller.
void ShowPassword(bool shown) {
  screen::MoveCursor(ValueColumn, PasswordRow);
  screen::UseColours(screen::ColourScheme.ValueColour);
  const std::string& password = CurrentUser.Password;
  screen::WriteGlyphs(shown ? password : std::string(password.size(), '*'));
}

void DrawUserKeyBar() {
  static const char* const Vertical = "\xB3";
  struct Piece {
    int Foreground;
    const char* Text;
  };
  static const Piece Pieces[] = {
      {4, " Space"},      {5, " Load User Editor  "},
      {8, Vertical},      {4, " Enter"},
      {5, " Quit View "}, {8, Vertical},
      {4, " Esc"},        {5, " Exit "},
      {8, Vertical},      {5, " Date   .   Time   :   "},
  };
  // The pieces add up to 78 characters, so the bar fills columns 2 to 79. A longer text must be
  // made up for elsewhere to stay on the row.
  screen::MoveCursor(2, platform::ScreenRows);
  for (const Piece& piece : Pieces) screen::WriteColour(piece.Foreground, piece.Text);
}

// Leaves YesColour or NoColour in use, so a value written next needs UseValueColour first.
void WriteYesNo(bool flag) {
  if (flag) {
    screen::HighIntensity();
    screen::UseColours(screen::ColourScheme.YesColour);
    screen::WriteText("Yes");
  } else {
    screen::LowIntensity();
    screen::UseColours(screen::ColourScheme.NoColour);
    screen::WriteText("No");
  }
}

int AgeFromBirthday(const std::string& birthday) {
  // The clock is read at each call, so a record shown again from memory still gets today's age.
  return bbs::AgeFromBirthday(birthday, platform::Now());
}

}  // namespace users

// The caller-list command loop: the list state, the user view, the Quit? question
// and the key help of both states.
#include "shell/command_loop.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "editor/update_list.hpp"
#include "editor/user_editor.hpp"
#include "overview/overview_screen.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/node.hpp"
#include "shell/startup.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"
#include "viewers/viewers.hpp"

namespace shell {
namespace {

constexpr int KeyQuestionMark = 63;
constexpr int KeyTab = 9;
constexpr int KeyUpperP = 80, KeyLowerP = 112;
constexpr int NameScrollStep = 5;
constexpr const char* UserNotFoundMessage =
    "Sorry, this user doesn't belong anymore to your user base.";

// The clock is drawn first because ReadKeyCode may sleep until the next second. LastKey becomes
// NoKey when nothing came, and the handlers let that pass.
void PollClockAndKey() {
  screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                    screen::StatusClockBackground);
  LastKey = screen::ReadKeyCode();
}

// Keys shared by both states ------------------------------------------------

void AskQuit() {
  screen::UseColours(screen::ColourScheme.QuitPromptColour);
  // AskYesNo blanks the status line, clock included. After a refusal the clock must therefore be
  // forced, or its digits would be missing until the minute changes.
  if (screen::AskYesNo("Quit?", 'y', 'n'))
    QuitRequested = true;
  else
    screen::ClockRedraw = true;
}

void ToggleSelectedForUpdate() {
  editor::ToggleUpdateEntry(callers::SelectedCaller().Name);
}

// Mode 1 comes from F9 and its doubles, mode 2 from F8 and its doubles, which the help calls "new
// user asw II".
void ViewAnswers(int mode) {
  viewers::ViewNewUserAnswers(mode, callers::SelectedCaller().Name);
}

void ViewVisit() {
  const callers::CallerRecord& caller = callers::SelectedCaller();
  viewers::ViewSystemLog(caller.Date, caller.LogOn, caller.LogOff, caller.Name);
}

// What a pass opened from the whole-system screen changes, kept to be put back
// when it ends, so the screen the sysop came from goes on as it was.
struct PassState {
  std::array<callers::CallerRecord, bbs::CallerSlots + 1> Table;
  int Count, Row, Offset, Marquee;
  std::string MarqueeText, NodeDirectory, SysopName, BbsName;
  int NewUserLevel;
  bool UserBase, ExtUserBase, NotFound, Password, Quit;
  users::UserRecord User;
  users::UserExtRecord UserExt;
  std::string LoadedName;
  int UserNumber;
  bool ExtLoaded;
  std::uint8_t Attribute;
};

PassState SavePass() {
  return {callers::CallerTable,    callers::CallerCount,   callers::SelectedRow,
          callers::NameOffset,     callers::MarqueeStart,  callers::MarqueeText,
          bbs::NodeDirectory,      bbs::SysopName,         bbs::BbsName,
          bbs::NewUserLevel,       bbs::UserBasePresent,   bbs::ExtUserBasePresent,
          users::UserNotFound,     users::PasswordShown,   QuitRequested,
          users::CurrentUser,      users::CurrentUserExt,  users::LoadedUserName,
          users::UserRecordNumber, users::ExtRecordLoaded, screen::CurrentAttribute};
}

void RestorePass(const PassState& s) {
  callers::CallerTable = s.Table;
  callers::CallerCount = s.Count;
  callers::SelectedRow = s.Row;
  callers::NameOffset = s.Offset;
  callers::MarqueeStart = s.Marquee;
  callers::MarqueeText = s.MarqueeText;
  bbs::NodeDirectory = s.NodeDirectory;
  bbs::SysopName = s.SysopName;
  bbs::BbsName = s.BbsName;
  bbs::NewUserLevel = s.NewUserLevel;
  bbs::UserBasePresent = s.UserBase;
  bbs::ExtUserBasePresent = s.ExtUserBase;
  users::UserNotFound = s.NotFound;
  users::PasswordShown = s.Password;
  QuitRequested = s.Quit;
  users::CurrentUser = s.User;
  users::CurrentUserExt = s.UserExt;
  users::LoadedUserName = s.LoadedName;
  users::UserRecordNumber = s.UserNumber;
  users::ExtRecordLoaded = s.ExtLoaded;
  screen::CurrentAttribute = s.Attribute;
}

// Enter on a node row: that node's pass, as the node prompt opens it. Its
// Quit? ends the pass alone, back to the whole-system screen.
void OpenNodeList(const overview::NodeRow& node) {
  const PassState saved = SavePass();
  bbs::NodeDirectory = node.Directory;
  screen::FileHasData(callers::CallerFileName());
  if (!screen::FileFound) {
    callers::ShowCallerFileNotFound();
  } else {
    PrepareNodeFiles();
    RunPreparedList();
  }
  RestorePass(saved);
  // The list followed that node's file: it follows this one's again.
  if (saved.Count > 0) {
    callers::LoadCallers();
    RestorePass(saved);
  }
}

// MM-DD-YY of a YYYY-MM-DD date.
std::string ListDate(const std::string& iso) {
  if (iso.size() != 10) return {};
  return iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(2, 2);
}

// Enter on a timeline event: the user view of its caller, F10 there showing
// the visit of that very call.
void OpenCallerView(const overview::NodeRow& node, const overview::TimelineEntry& entry) {
  const PassState saved = SavePass();
  bbs::NodeDirectory = node.Directory;
  screen::FileHasData(bbs::SystemFile("USERS.BBS"));
  bbs::UserBasePresent = screen::FileFound;
  screen::FileHasData(bbs::SystemFile("SUSERS.BBS"));
  bbs::ExtUserBasePresent = screen::FileFound;
  QuitRequested = false;
  ViewCaller(entry.Event.Caller, ListDate(entry.VisitDate), entry.VisitLogOn,
             entry.VisitLogOff.empty() ? entry.VisitLogOn : entry.VisitLogOff);
  RestorePass(saved);
}

overview::OverviewActions SystemActions() {
  return {OpenNodeList, OpenCallerView};
}

// List-state keys -------------------------------------------------------------

void MoveBarUp() {
  // The offset goes back to 1 so that the scroll position of the old name does not carry over to
  // the next row.
  callers::NameOffset = 1;
  callers::EraseBar(callers::SelectedRow);
  // Rows count from 1 and wrap: with five callers, up from row 1 leads to row 5. A single caller
  // keeps the bar on row 1.
  callers::SelectedRow =
      callers::SelectedRow == 1 ? callers::CallerCount : callers::SelectedRow - 1;
  callers::DrawBar(callers::SelectedRow);
}

void MoveBarDown() {
  callers::NameOffset = 1;
  callers::EraseBar(callers::SelectedRow);
  callers::SelectedRow =
      callers::SelectedRow == callers::CallerCount ? 1 : callers::SelectedRow + 1;
  callers::DrawBar(callers::SelectedRow);
}

void ScrollNameLeft() {
  // Offsets count from 1, so 11 goes to 6 and 6 to 1, and an offset of 5 or less also ends at 1
  // instead of falling below it.
  callers::NameOffset =
      callers::NameOffset > NameScrollStep ? callers::NameOffset - NameScrollStep : 1;
  callers::DrawBar(callers::SelectedRow);
}

void ScrollNameRight() {
  int length = static_cast<int>(callers::SelectedCaller().Name.size());
  // The test lets a full step through only when it stays within the name; otherwise the offset
  // stops at the last character. A name of 12 characters goes from 1 to 6, 11 and then 12.
  callers::NameOffset =
      callers::NameOffset < length - 4 ? callers::NameOffset + NameScrollStep : length;
  callers::DrawBar(callers::SelectedRow);
}

// The question overwrites the key bar, so the bar is drawn again whatever the answer was.
void QuitFromList() {
  AskQuit();
  callers::DrawKeyBar();
}

void RunUserView();

constexpr const char* NoUserBaseMessage = "Cannot view user without USERS.BBS!";

void EnterUserView() {
  if (!bbs::UserBasePresent) {
    screen::ShowMessage(NoUserBaseMessage);
    return;
  }
  users::ShowUserRecord(callers::SelectedRow);
  if (!bbs::UserBasePresent) {
    // USERS.BBS went (or was emptied) since the node was opened.
    users::UserNotFound = false;
    screen::ShowMessage(NoUserBaseMessage);
    return;
  }
  if (users::UserNotFound) {
    users::UserNotFound = false;
    screen::ShowMessage(UserNotFoundMessage);
    return;
  }
  RunUserView();
}

// User-view keys --------------------------------------------------------------

void QuitFromUserView() {
  AskQuit();
  users::DrawUserKeyBar();
}

// Set when the user base no longer holds the user on view: the view ends.
bool UserGone = false;

// After the user editor (or the levels dialog, which may start it) the view
// shows the user base as it is now: what the editor wrote, read again.
// The status line stays as it stood, clock included, so an unchanged record
// leaves the screen exactly as the editor found it.
void ShowUserAgain() {
  if (users::LoadedUserName.empty()) return;  // no user on view
  screen::ScreenCopy before;
  screen::SaveScreenTo(before);
  users::MarkLoadedUserOutOfDate();
  users::ShowUserRecord(callers::SelectedRow);
  // A user base that has gone meanwhile leaves the user on view as shown.
  if (users::UserNotFound && bbs::UserBasePresent) UserGone = true;
  if (!bbs::UserBasePresent) users::UserNotFound = false;
  const int statusLine = platform::CellIndex(1, screen::StatusRow);
  std::copy(before.begin() + statusLine, before.end(), platform::ScreenMemory + statusLine);
}

void StartEditorForSelected() {
  editor::StartUserEditor("-U" + callers::SelectedCaller().Name);
  ShowUserAgain();
}

void RaiseLevelsFromUserView() {
  editor::RaiseNewUserLevels();
  ShowUserAgain();
}

void TogglePassword() {
  users::PasswordShown = !users::PasswordShown;
  users::ShowPassword(users::PasswordShown);
}

// The user view's keys until Enter, a confirmed quit or the user gone.
void UserViewKeys() {
  screen::ClockRedraw = true;
  UserGone = false;
  do {
    PollClockAndKey();
    UserViewKey(LastKey);
  } while (LastKey != screen::KeyEnter && !QuitRequested && !UserGone);
}

// Runs until Enter (back to the list, redrawn) or a confirmed quit (nothing drawn).
void RunUserView() {
  UserViewKeys();
  if (QuitRequested) return;
  callers::DrawCallerScreen();
  screen::ClockRedraw = true;
  if (UserGone) {
    // The user editor took the user out of the user base: told as at Enter.
    UserGone = false;
    users::UserNotFound = false;
    screen::ShowMessage(UserNotFoundMessage);
  }
}

// The help window -------------------------------------------------------------

struct HelpLine {
  // A screen row, not one counted from the box. The help window spans rows 7 to 23 with its
  // border, so a line must lie within 8 to 22.
  int Row;
  const char* Text;
};

// Rows 13, 14, 19 and 20 are left open for ListHelp or UserViewHelp, one of which is drawn
// together with this table. A new line must not take a row its partner uses.
constexpr HelpLine CommonHelp[] = {
    {9, "F10 Shift/Ctrl/Alt-F1 -- View system log"},
    {10, "F9  Shift/Ctrl/Alt-F2 -- View new user answers"},
    {11, "F8  Shift/Ctrl/Alt-F3 -- View new user asw II"},
    {15, "Alt-U -- Add name to \"users to update\" list"},
    {16, "BkSpc -- Update users' security levels"},
    {17, "Esc   -- Exit to dos"},
    {21, "Ctrl\x1D -- Scroll BBS & sysop name"},
};

// The bytes 0x18 to 0x1B are arrows in the PC character set. WriteText acts on 7, 8, 10 and 13, so
// these are shown as glyphs.
constexpr HelpLine ListHelp[] = {
    {13, "Enter -- View user"},
    {14, "Alt-D -- Delete user from last caller list"},
    {19, "\x18 \x19   -- Move bar"},
    {20, "\x1B \x1A   -- Scroll name"},
};

constexpr HelpLine UserViewHelp[] = {
    {13, "Enter -- Quit view"},
    {14, "Space -- Load Tarnwick User Editor"},
    {19, "P     -- Password shown on/off"},
};

// The size is deduced from the table, so lines can be added without a count to keep in step.
template <std::size_t N>
void WriteHelpLines(const HelpLine (&lines)[N]) {
  for (const HelpLine& line : lines) screen::WriteAt(17, line.Row, 11, 1, line.Text);
}

// The keys the list state and the user view share.
void SharedKey(int key) {
  switch (key) {
    case screen::KeyAltU:
      ToggleSelectedForUpdate();
      break;
    case screen::KeyF8:
    case screen::KeyShiftF3:
    case screen::KeyCtrlF3:
    case screen::KeyAltF3:
      ViewAnswers(2);
      break;
    case screen::KeyF9:
    case screen::KeyShiftF2:
    case screen::KeyCtrlF2:
    case screen::KeyAltF2:
      ViewAnswers(1);
      break;
    case screen::KeyF10:
    case screen::KeyShiftF1:
    case screen::KeyCtrlF1:
    case screen::KeyAltF1:
      ViewVisit();
      break;
    case screen::KeyCtrlLeft:
      callers::ScrollMarqueeLeft();
      break;
    case screen::KeyCtrlRight:
      callers::ScrollMarqueeRight();
      break;
    case KeyTab:
      ShowWholeSystem();
      break;
    default:
      break;
  }
}

}  // namespace

void ListStateKey(int key) {
  switch (key) {
    case screen::KeyBackspace:
      editor::RaiseNewUserLevels();
      break;
    case screen::KeyEnter:
      EnterUserView();
      break;
    case screen::KeyEsc:
      QuitFromList();
      break;
    case KeyQuestionMark:
      ShowHelp(true);
      break;
    case screen::KeyAltD:
      callers::DeleteCaller();
      break;
    case screen::KeyUp:
      MoveBarUp();
      break;
    case screen::KeyDown:
      MoveBarDown();
      break;
    case screen::KeyLeft:
      ScrollNameLeft();
      break;
    case screen::KeyRight:
      ScrollNameRight();
      break;
    default:
      SharedKey(key);  // no key, a Scroll Lock change and other keys do nothing
  }
}

void UserViewKey(int key) {
  switch (key) {
    case screen::KeyBackspace:
      RaiseLevelsFromUserView();
      break;
    case screen::KeyEsc:
      QuitFromUserView();
      break;
    case screen::KeySpace:
      StartEditorForSelected();
      break;
    case KeyQuestionMark:
      ShowHelp(false);
      break;
    case KeyUpperP:
    case KeyLowerP:
      TogglePassword();
      break;
    default:
      SharedKey(key);  // Enter ends the view in RunUserView; Alt-D and the arrows do nothing
  }
}

void RunCallerList() {
  PrepareNode();
  RunPreparedList();
}

void RunPreparedList() {
  screen::SetCursorShape(3);
  // The file was there when the node was opened; one gone or emptied since (while
  // the error-log offer was up) is told as then, and the pass ends.
  if (callers::LoadCallers() != callers::CallerFileState::Loaded)
    return callers::ShowCallerFileNotFound();
  screen::WriteText("SLCALLER.BBS loaded successfully.\r\n");
  callers::DrawCallerScreen();
  while (!QuitRequested && callers::CallerCount > 0) {
    // Before each wait, so a change made while a window was open shows as
    // soon as the list is back.
    callers::FollowCallerFile();
    PollClockAndKey();
    ListStateKey(LastKey);
  }
}

void ShowWholeSystem() {
  overview::ShowOverview(SystemActions());
}

void ViewCaller(const std::string& name, const std::string& date, const std::string& logOn,
                const std::string& logOff) {
  if (!bbs::UserBasePresent) return screen::ShowMessage(NoUserBaseMessage);
  callers::CallerRecord record;
  record.Name = name;
  record.Date = date;
  record.LogOn = logOn;
  record.LogOff = logOff;
  callers::CallerTable[bbs::CallerSlots] = record;
  callers::CallerCount = 1;
  callers::SelectedRow = 1;
  callers::NameOffset = 1;
  users::UserNotFound = false;
  users::ShowUserRecord(1);
  if (users::UserNotFound || !bbs::UserBasePresent) {
    users::UserNotFound = false;
    return screen::ShowMessage(bbs::UserBasePresent ? UserNotFoundMessage : NoUserBaseMessage);
  }
  UserViewKeys();
  UserGone = false;
}

void ShowHelp(bool listState) {
  // Slot 2 keeps the screen under the window until a key closes it, so nothing called in between
  // may save to that slot.
  screen::SaveScreen(2);
  // Set before DrawBox, which fills and frames in the current attribute; the lighter text colour
  // follows once the border is drawn.
  screen::SetColours(9, 1);
  screen::DrawBox(15, 7, 65, 23);
  screen::SetColours(11, 1);
  WriteHelpLines(CommonHelp);
  if (listState)
    WriteHelpLines(ListHelp);
  else
    WriteHelpLines(UserViewHelp);
  // Any key closes the window, a Scroll Lock change included, and is used up.
  do {
    screen::ShowClock(screen::StatusClockColumn, screen::StatusRow, screen::StatusClockForeground,
                      screen::StatusClockBackground);
  } while (screen::ReadKeyCode() == screen::NoKey);
  screen::RestoreScreen(2);
}

}  // namespace shell

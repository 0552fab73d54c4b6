// Node selection: the node prompt, the checks of the node's files, CONFIG.BBS,
// the error-log offer and the reset of the list state.
#include "shell/node.hpp"

#include <algorithm>

#include "bbs/config.hpp"
#include "bbs/nodes.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "platform/files.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_loop.hpp"
#include "shell/startup.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"
#include "viewers/viewers.hpp"

namespace shell {
namespace {

// A line is a path: kept whole, and a line too long to be one stays too long.
constexpr std::size_t NodeLineMaxLength = platform::PathMaxLength + 1;
constexpr std::size_t NodeNumberDigits = 3;
constexpr std::size_t MarqueeMaxLength = 78;
constexpr std::size_t MarqueeMinLength = 38;
// Line `number` of TOV.CFG into NodeDirectory; false when the file has fewer lines
// (a negative number never matches, so the whole file is read then).
bool ReadNodeLine(int number) {
  bbs::NodeLine node = bbs::ReadNodeLine(bbs::SystemFile("TOV.CFG"), number, NodeLineMaxLength);
  if (node.Failure) screen::EndOnFailure(node.Failure);
  if (node.Found) bbs::NodeDirectory = node.Directory;
  return node.Found;
}

// Tries one number typed in the node field; true when it names a usable node.
bool AcceptNodeNumber(const std::string& typed) {
  int number = 0;
  if (!screen::ParseNumber(screen::Cut(typed, NodeNumberDigits), number)) return false;
  if (number == 0) Shutdown();
  if (!ReadNodeLine(number)) {
    screen::ShowMessage("There are not so many node directories in TOV.CFG.");
    return false;
  }
  // The line may be a DOS path ("C:\BBS\NODE2"); from here on it is native.
  bbs::NodeDirectory = platform::NativePath(bbs::NodeDirectory);
  if (screen::DirExists(bbs::NodeDirectory) != 0) {
    screen::ShowMessage(screen::WithDriveHint("The directory of this node does NOT exist.",
                                              bbs::NodeDirectory, screen::MessageMaxLength));
    return false;
  }
  return true;
}

void UseCopyrightMarquee() {
  callers::MarqueeText = screen::Cut(CopyrightLine, MarqueeMaxLength);
}

// Takes the three fields from the first 9,711 bytes; a shorter file ends the
// program with a failed read. One that has gone or been emptied since it was
// looked at is taken as missing, as it would have been a moment earlier.
void ReadConfig() {
  const bbs::ConfigRead read = bbs::ReadConfigFile(bbs::NodeFile("CONFIG.BBS"));
  if (bbs::FileGone(read.Failure) || read.Empty) return UseCopyrightMarquee();
  if (read.Failure) screen::EndOnFailure(read.Failure);
  bbs::SysopName = read.Config.SysopName;
  bbs::BbsName = read.Config.BbsName;
  bbs::NewUserLevel = read.Config.NewUserLevel;
  callers::MarqueeText = screen::Cut(bbs::BbsName + " - " + bbs::SysopName, MarqueeMaxLength);
}

void OfferErrorLog() {
  screen::FileExists(bbs::NodeFile("ERRORS.LOG"));
  if (!screen::FileFound) return;
  if (screen::AskKey("ERRORS.LOG found. Press ESC to abort - other key to view.") != screen::KeyEsc)
    viewers::ViewErrorLog();
}

void ResetListState() {
  callers::SelectedRow = 1;
  callers::NameOffset = 1;
  callers::MarqueeStart = 1;
  QuitRequested = false;
  users::UserNotFound = false;
  users::LoadedUserName.clear();
  screen::ClockRedraw = true;
}

}  // namespace

void ChooseNode() {
  screen::SaveScreen(1);
  screen::SetColours(7, 1);
  screen::DrawBox(5, 12, 43, 16);
  screen::WriteAt(7, 14, 14, 1, "Enter the number of the node:");
  // The field is easier to type into with a cursor; it goes again with the box,
  // so it does not blink over the error-log offer or the caller list.
  screen::SetCursorShape(2);
  // Tab, free in the field, shows the whole BBS; Esc there brings the prompt back.
  const auto wholeSystem = [] {
    screen::SetCursorShape(3);
    ShowWholeSystem();
    screen::SetCursorShape(2);
  };
  while (!AcceptNodeNumber(screen::EditField("0", 37, 14, 5, 15, 1, wholeSystem))) {
  }
  screen::SetCursorShape(3);
  screen::RestoreScreen(1);
  bbs::NodeDirectory = platform::WithSeparator(bbs::NodeDirectory);
}

void PrepareNode() {
  for (;;) {
    if (bbs::MultiNode)
      ChooseNode();
    else
      bbs::NodeDirectory = bbs::SystemDirectory;
    screen::FileHasData(callers::CallerFileName());
    if (screen::FileFound) break;
    callers::ShowCallerFileNotFound();
    if (!bbs::MultiNode) Shutdown();
  }
  PrepareNodeFiles();
}

void PrepareNodeFiles() {
  screen::FileHasData(bbs::SystemFile("USERS.BBS"));
  bbs::UserBasePresent = screen::FileFound;
  screen::FileHasData(bbs::SystemFile("SUSERS.BBS"));
  bbs::ExtUserBasePresent = screen::FileFound;

  screen::FileHasData(bbs::NodeFile("CONFIG.BBS"));
  if (screen::FileFound)
    ReadConfig();
  else
    UseCopyrightMarquee();

  OfferErrorLog();
  screen::UseColours(screen::ColourScheme.ListColour);
  ResetListState();
  if (callers::MarqueeText.size() < MarqueeMinLength)
    callers::MarqueeText.append(MarqueeMinLength - callers::MarqueeText.size(), ' ');
}

}  // namespace shell

// Start-up, shutdown and the main sequence.
#include "shell/startup.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "overview/system_data.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "screen/colour_scheme.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_line.hpp"
#include "shell/command_loop.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"
#include "viewers/search.hpp"

namespace shell {
namespace {

// Turns the command line into a running session and ends it again. MainSequence answers help,
// version and bad options itself, before any state is set or the terminal is touched; otherwise it
// publishes the parameters in ArgumentCount and Arguments and calls StartUp. StartUp resets the
// shared state, finds the system directory, sets up the display and decides between one node and
// several, an order in which later steps rely on earlier ones. Shutdown leaves the exit banner and
// ends the process, so nothing after a call to it runs.
constexpr const char* UsageText =
    "Usage: tov [--] [SYSTEMDIR]\n"
    "Shows the last callers of a Tarnwick BBS node and what they did.\n"
    "\n"
    "SYSTEMDIR is the BBS system directory; the environment variable TARN wins over it.\n"
    "Settings (environment): TARN, TOV_DRIVE_X (maps DOS drive X: to a directory),\n"
    "TOV_PRINTER (a file, a device or |command; default LPT1.PRN), NO_COLOR.\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n"
    "      --         end of options (a SYSTEMDIR after it may begin with -)\n";

// The end of --help and --version: a standard output that refused the text is a
// DOS write error (as for a report), never a success.
int EndOfPrintedText() {
  constexpr int WriteErrorCode = 101;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const std::string reason = std::strerror(errno);
  std::fprintf(
      stderr, "%s\n",
      platform::RuntimeErrorLine(WriteErrorCode, "writing", "standard output", reason).c_str());
  return WriteErrorCode;
}

std::string WithoutEndSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Taken whole: on Linux a path cut at DOS's 80 characters names another place.
// TARN wins over the parameter; when both name different places, standard
// error says so at the end, so a TARN left in a profile is never a silent choice.
void ChooseSystemDirectory() {
  std::string& directory = bbs::SystemDirectory;
  const std::string given = ArgumentCount > 1 && Arguments[1] ? Arguments[1] : "";
  directory = platform::Environment("TARN");
  if (directory.empty()) {
    directory = given;
  } else if (!given.empty() && WithoutEndSeparator(platform::NativePath(directory)) !=
                                   WithoutEndSeparator(platform::NativePath(given))) {
    platform::NoteAtExit("tov: TARN (" + directory + ") was used; the directory given (" + given +
                         ") was not");
  }
  directory = platform::NativePath(directory);
}

// Probes the terminal and refuses what the screens cannot be drawn on.
void SetUpDisplay() {
  platform::DisplayInfo display = platform::ProbeDisplay();
  if (!display.Problem.empty()) {
    // Goes to stderr as plain text, because the console has not been started yet.
    std::fprintf(stderr, "%s\n", platform::Printable("tov: " + display.Problem).c_str());
    platform::Exit(1);
  }
  DisplayMode = display.DisplayMode;
  if (DisplayMode == 0 || DisplayMode == 1 || DisplayMode == 256) {
    std::fputs("Program does not support this display mode!\n", stdout);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "tov: the terminal has %d columns and %d rows; it needs at least 80 by 25\n",
                 display.Columns, display.Rows);
    platform::Exit(1);
  }
  // Must be set before StartConsole, which takes it as its argument. Modes 2 and 7 give false, the
  // remaining accepted modes true.
  screen::ColourMode = !(DisplayMode == 2 || DisplayMode == 7);
  platform::StartConsole(screen::ColourMode);
  screen::StartAttribute = 7;
  screen::ResetConsole();
}

}  // namespace

void ResetProgramState() {
  bbs::ResetBbs();
  DisplayMode = 3;
  screen::SetDefaultColours();
  screen::ClockRedraw = false;
  screen::ClockMinute = 0;
  screen::ClockHourOfMonth = -1;
  screen::FileFound = false;
  screen::ScrollLockState = false;
  callers::CallerCount = 0;
  callers::CallerTable = {};
  callers::SelectedRow = 1;
  callers::NameOffset = 1;
  callers::MarqueeStart = 1;
  callers::MarqueeText.clear();
  users::ResetUsers();
  users::UserNotFound = false;
  users::PasswordShown = false;
  QuitRequested = false;
  LastKey = -1;
  viewers::LastSearchText.clear();
}

void StartUp() {
  // The whole-system screen marks the errors logged since this moment.
  overview::StartMoment = overview::MomentText(platform::Now());
  ResetProgramState();
  ChooseSystemDirectory();
  screen::ScrollLockState = platform::ScrollLockOn();
  SetUpDisplay();
  screen::TakeScreenSlots();
  if (screen::DirExists(bbs::SystemDirectory) == platform::PathNotFound) {
    screen::ShowMessage("Tarnwick directory does NOT exist.");
    Shutdown();
  }
  bbs::SystemDirectory = screen::AddBackslash(bbs::SystemDirectory);
  screen::FileExists(bbs::SystemFile("TOV.CFG"));
  bbs::MultiNode = screen::FileFound;
  screen::WriteText("TOV thanks You for choosing it.\r\n");
}

void Shutdown() {
  screen::GiveBackScreenSlots();
  screen::CurrentAttribute = screen::StartAttribute;
  screen::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
  screen::ClearWindow();
  screen::HighIntensity();
  if (screen::ColourMode) screen::SetForeground(15);
  screen::WriteText(std::string("TOV - Tarnwick Last Caller Utility version ") + TOV_VERSION +
                    ".\r\n");
  screen::LowIntensity();
  screen::WriteText(std::string(CopyrightLine) + "\r\n");
  screen::SetCursorShape(2);
  screen::CurrentAttribute = screen::StartAttribute;
  platform::Exit(0, true);
}

int MainSequence(int argc, char** argv) {
  constexpr int UsageErrorCode = 2;  // as Unix tools end on a command line they cannot use
  // Start-up reads the parameters as the command line, the options taken out.
  static CommandLine line;
  line = ParseCommandLine(argc, argv);
  switch (line.Action) {
    case CommandLineAction::Help:
      std::fputs(UsageText, stdout);
      std::fputs(MoreUsage.c_str(), stdout);
      return EndOfPrintedText();
    case CommandLineAction::Version:
      std::printf("tov %s\n", TOV_VERSION);
      return EndOfPrintedText();
    case CommandLineAction::UsageError: {
      std::string shown = line.UnknownOption;
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';  // never a terminal control
      std::fprintf(stderr, "tov: unknown option \"%s\"; see tov --help\n", shown.c_str());
      return UsageErrorCode;
    }
    case CommandLineAction::Run:
      break;
  }
  ArgumentCount = static_cast<int>(line.Parameters.size());
  line.Parameters.push_back(nullptr);
  Arguments = line.Parameters.data();
  StartUp();
  do {
    RunCallerList();
  } while (bbs::MultiNode);
  Shutdown();
}

}  // namespace shell

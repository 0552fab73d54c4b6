// Start-up, shutdown and the main sequence.
#include "shell/startup.hpp"

#include <cstdio>
#include <cstring>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/toolkit.hpp"
#include "shell/command_line.hpp"
#include "shell/command_loop.hpp"

namespace shell {
namespace {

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

// Taken whole: on Linux a path cut at DOS's 80 characters names another place.
void ChooseSystemDirectory() {
  SystemDirectory = platform::Environment("TARN");
  if (SystemDirectory.empty() && ArgumentCount > 1 && Arguments[1]) SystemDirectory = Arguments[1];
  SystemDirectory = platform::NativePath(SystemDirectory);
}

// Probes the terminal and refuses what the screens cannot be drawn on.
void SetUpDisplay() {
  platform::DisplayInfo display = platform::ProbeDisplay();
  if (!display.Problem.empty()) {
    std::fprintf(stderr, "%s\n", platform::Printable("tov: " + display.Problem).c_str());
    platform::Exit(1);
  }
  DisplayMode = display.DisplayMode;
  if (DisplayMode == 0 || DisplayMode == 1 || DisplayMode == 256) {
    std::fputs("Program does not support this display mode!\n", stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "tov: the terminal has %d columns and %d rows; it needs at least 80 by 25\n",
                 display.Columns, display.Rows);
    platform::Exit(1);
  }
  screen::ColourMode = !(DisplayMode == 2 || DisplayMode == 7);
  platform::StartConsole(screen::ColourMode);
  screen::StartAttribute = 7;
  screen::ResetConsole();
}

}  // namespace

void SetDefaultColours() {
  ColourScheme.NameColour = {15, 0};
  ColourScheme.DateColour = {11, 0};
  ColourScheme.LogOnColour = {14, 0};
  ColourScheme.LogOffColour = {14, 0};
  ColourScheme.SpeedColour = {12, 0};
  ColourScheme.LocalSpeedColour = {4, 0};
  ColourScheme.ListColour = {15, 0};
  ColourScheme.QuitPromptColour = {4, 15};
  ColourScheme.ValueColour = {11, 0};
  ColourScheme.YesColour = {9, 0};
  ColourScheme.NoColour = {7, 0};
}

void UseColours(const ColourPair& pair) { screen::SetColours(pair.Foreground, pair.Background); }

void StartUp() {
  ChooseSystemDirectory();
  screen::ScrollLockState = platform::ScrollLockOn();
  PasswordShown = false;
  SetUpDisplay();
  SetDefaultColours();
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t m = 1; m <= 12; ++m) screen::MonthNames[m] = months[m - 1];
  screen::TakeScreenSlots();
  if (screen::DirExists(SystemDirectory) == platform::PathNotFound) {
    screen::ShowMessage("Tarnwick directory does NOT exist.");
    Shutdown();
  }
  SystemDirectory = screen::AddBackslash(SystemDirectory);
  screen::FileExists(SystemDirectory + "TOV.CFG");
  MultiNode = screen::FileFound;
  screen::WriteText("TOV thanks You for choosing it.\r\n");
}

void Shutdown() {
  screen::GiveBackScreenSlots();
  screen::CurrentAttribute = screen::StartAttribute;
  screen::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
  screen::ClearWindow();
  screen::HighIntensity();
  if (screen::ColourMode) screen::SetForeground(15);
  screen::WriteText(std::string("TOV - Tarnwick Last Caller Utility version ") + ProgramVersion +
                    ".\r\n");
  screen::LowIntensity();
  screen::WriteText(std::string(CopyrightLine) + "\r\n");
  screen::SetCursorShape(screen::ColourMode ? 1 : 2, 2);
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
      return 0;
    case CommandLineAction::Version:
      std::printf("tov %s\n", ProgramVersion);
      return 0;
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
  } while (MultiNode);
  Shutdown();
}

}  // namespace shell

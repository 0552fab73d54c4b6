// The real tov from a shell's point of view: the exit banner left on the shell's
// screen in its own intensities after every normal way out, on colour and
// monochrome terminals, and the command line's options and usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"
#include "shell/startup.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* Banner = "TOV - Tarnwick Last Caller Utility version 1.20.";
constexpr const char* MissingBox = "Tarnwick directory does NOT exist.";
constexpr const char* Before = "written by the shell before tov";
constexpr const char* After = "written by the shell after tov";

using e2e::TovRun;

// tov started from a shell that wrote a line before it and writes one after it,
// passing on tov's exit code.
e2e::Options FromAShell(const std::vector<std::string>& arguments) {
  e2e::Options options;
  options.Program = "/bin/sh";
  options.Arguments = {"-c",
                       std::string("printf '%s\\n' '") + Before + "'; \"$0\" \"$@\"; code=$?; " +
                           "printf '%s\\n' '" + After + "'; exit $code",
                       TOV_BINARY};
  options.Arguments.insert(options.Arguments.end(), arguments.begin(), arguments.end());
  return options;
}

// Answers whatever message boxes come up with a space, until tov ends.
int AnswerUntilExit(e2e::Session* session) {
  return e2e::AnswerUntilExit(session, 6);
}

struct Look {
  int Foreground;  // ANSI index, -1 the terminal's default
  bool Bold;
};

// Every cell of the text at column 1 of the row shows the text in that look, and
// the rest of the row is blank in the terminal's own colours.
void ExpectRow(e2e::Session* session, int row, const std::string& text, Look look) {
  SCOPED_TRACE("row " + std::to_string(row) + ": " + text);
  EXPECT_EQ(e2e::Row(session, row), text + std::string(80 - text.size(), ' '))
      << e2e::ScreenText(session);
  for (int column = 1; column <= 80; ++column) {
    e2e::Cell cell = e2e::CellAt(session, column, row);
    const bool inText = column <= static_cast<int>(text.size());
    ASSERT_EQ(cell.Foreground, inText ? look.Foreground : -1) << "column " << column;
    ASSERT_EQ(cell.Bold, inText && look.Bold) << "column " << column;
    ASSERT_EQ(cell.Background, -1) << "column " << column;
    ASSERT_FALSE(cell.Blink || cell.Underline || cell.Reverse) << "column " << column;
  }
}

constexpr Look Plain{-1, false};

struct Ending {
  const char* Name;
  std::function<std::vector<std::string>(const std::string& root)> Arguments;
  std::function<int(e2e::Session*)> End;  // the keys that end tov; its exit code
};

int EndAfterBox(e2e::Session* session) {
  if (!e2e::WaitForText(session, MissingBox)) return -2;
  e2e::Send(session, " ");
  return e2e::WaitExit(session);
}

// The banner stands in high intensity (bright white on a 16-colour terminal)
// and the copyright line in low intensity, below what the shell had written
// and above what it writes next, whichever way tov ends normally.
TEST(ExitBanner, EveryNormalEndLeavesItInTheDesignsIntensities) {
  const Ending endings[] = {
      {"missing system directory",
       [](const std::string& root) { return std::vector<std::string>{root + "/NOPE"}; },
       EndAfterBox},
      {"Quit? on a one-node BBS",
       [](const std::string& root) { return std::vector<std::string>{root + "/BBS/NODE1"}; },
       [](e2e::Session* session) {
         if (!e2e::WaitForText(session, "ERRORS.LOG found.")) return -2;
         e2e::Send(session, "\x1b");
         if (!e2e::WaitForText(session, "Juniper Ashdown")) return -3;
         e2e::WaitQuiet(session);
         e2e::Send(session, "\x1b");
         if (!e2e::WaitForText(session, "Quit? (Y/n)")) return -4;
         e2e::Send(session, "y");
         return e2e::WaitExit(session);
       }},
      {"node 0 on a multi-node BBS",
       [](const std::string& root) { return std::vector<std::string>{root + "/BBS"}; },
       [](e2e::Session* session) {
         if (!e2e::WaitForText(session, "Enter the number of the node:")) return -2;
         e2e::Send(session, "0\r");
         return e2e::WaitExit(session);
       }},
      {"no last-callers file on a one-node BBS",
       [](const std::string& root) { return std::vector<std::string>{root + "/EMPTY"}; },
       AnswerUntilExit},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.Name);
    e2e::TempDir root("cli-e2e");
    ASSERT_EQ(e2e::WriteDemo(root.Path), 0);
    fs::create_directories(root.Path + "/EMPTY");
    e2e::Options options = FromAShell(ending.Arguments(root.Path));
    options.WorkingDirectory = root.Path;
    TovRun run(options);
    ASSERT_EQ(ending.End(run.Session), 0) << run.Screen();
    ExpectRow(run.Session, 1, Before, Plain);
    ExpectRow(run.Session, 2, Banner, Look{15, false});
    ExpectRow(run.Session, 3, shell::CopyrightLine, Plain);
    ExpectRow(run.Session, 4, After, Plain);
    EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
  }
}

// On an 8-colour terminal bright white is bold in the terminal's own colour, as
// tov's screen shows attribute 15 there; without colours the intensity bit is bold. A terminal
// without an alternate screen keeps tov's screen, so it is cleared first and the banner stands at
// the top.
TEST(ExitBanner, EightColoursMonochromeAndNoAlternateScreen) {
  struct Case {
    const char* Name;
    const char* Term;
    const char* NoColor;
    Look BannerLook;
    bool ShellLineKept;
  };
  const Case cases[] = {
      {"xterm, 8 colours", "xterm", "", Look{-1, true}, true},
      {"NO_COLOR", "xterm-256color", "1", Look{-1, true}, true},
      {"vt100, no colours nor alternate screen", "vt100", "", Look{-1, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    e2e::Options options = FromAShell({"/nonexistent/tov-cli-e2e"});
    options.Term = c.Term;
    options.Env["NO_COLOR"] = c.NoColor;
    TovRun run(options);
    ASSERT_EQ(EndAfterBox(run.Session), 0) << run.Screen();
    int row = 1;
    if (c.ShellLineKept) ExpectRow(run.Session, row++, Before, Plain);
    ExpectRow(run.Session, row++, Banner, c.BannerLook);
    ExpectRow(run.Session, row++, shell::CopyrightLine, Plain);
    ExpectRow(run.Session, row, After, Plain);
  }
}

TEST(CommandLine, UnknownOptionsAreUsageErrorsWithStatus2) {
  for (const char* option : {"-x", "-dir", "--colour", "-hv"}) {
    SCOPED_TRACE(option);
    e2e::TempDir cwd("cli-e2e");
    fs::create_directories(cwd.Path + "/" + option);  // never taken as the directory
    e2e::Options options;
    options.Arguments = {option};
    options.WorkingDirectory = cwd.Path;
    TovRun run(options);
    EXPECT_EQ(e2e::WaitExit(run.Session), 2);
    const std::string& raw = e2e::RawOutput(run.Session);
    EXPECT_EQ(raw, std::string("tov: unknown option \"") + option + "\"; see tov --help\r\n");
    EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
  }
}

// -h is --help; after "--" an argument beginning with "-" is the directory, and
// a lone "-" is a directory name as it stands.
TEST(CommandLine, ShortHelpAndTheEndOfOptions) {
  {
    e2e::Options options;
    options.Arguments = {"-h"};
    TovRun run(options);
    EXPECT_EQ(e2e::WaitExit(run.Session), 0);
    EXPECT_EQ(e2e::RawOutput(run.Session).rfind("Usage: tov", 0), 0u)
        << e2e::RawOutput(run.Session);
  }
  struct Case {
    std::vector<std::string> Arguments;
    const char* Directory;  // made in the working directory; nullptr: none
    const char* Shows;
  };
  const Case cases[] = {
      {{"--", "-dir"}, nullptr, MissingBox},
      {{"--", "--help"}, nullptr, MissingBox},
      {{"-"}, nullptr, MissingBox},
      {{"--", "-dir"}, "-dir", "-dir/SLCALLER.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.back() + (c.Directory ? " (made)" : ""));
    e2e::TempDir cwd("cli-e2e");
    if (c.Directory) fs::create_directories(cwd.Path + "/" + c.Directory);
    e2e::Options options;
    options.Arguments = c.Arguments;
    options.WorkingDirectory = cwd.Path;
    TovRun run(options);
    EXPECT_TRUE(e2e::WaitForText(run.Session, c.Shows)) << run.Screen();
    EXPECT_EQ(AnswerUntilExit(run.Session), 0);
  }
}

// TARN wins over the directory given, as the design has it; when the two name
// different places, standard error says so once tov has ended.
TEST(CommandLine, TarnOverAnotherDirectoryGivenIsToldAtTheEnd) {
  struct Case {
    const char* Tarn;
    const char* Given;
    bool Told;
  };
  const Case cases[] = {
      {"/nonexistent/tarn", "/nonexistent/given", true},
      {"/nonexistent/same", "/nonexistent/same/", false},
      {"/nonexistent/tarn", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Tarn) + " / " + (c.Given ? c.Given : "(none)"));
    e2e::Options options;
    if (c.Given) options.Arguments = {c.Given};
    options.Env["TARN"] = c.Tarn;
    TovRun run(options);
    ASSERT_EQ(EndAfterBox(run.Session), 0) << run.Screen();
    const std::string note = std::string("tov: TARN (") + c.Tarn +
                             ") was used; the directory given (" + (c.Given ? c.Given : "") +
                             ") was not\r\n";
    const std::string& raw = e2e::RawOutput(run.Session);
    EXPECT_EQ(raw.find(note) != std::string::npos, c.Told) << raw;
    if (!c.Told) {
      EXPECT_EQ(raw.find("was used"), std::string::npos) << raw;
    }
  }
}

}  // namespace

// Start-up and shutdown of the real tov in a pseudo-terminal: refused display
// sizes, the missing system directory, Ctrl-Break and signals, TARN over the
// parameter, colour and monochrome terminals, resizing, the command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

namespace {

constexpr const char* MissingBox = "Tarnwick directory does NOT exist.";
constexpr const char* Banner = "TOV - Tarnwick Last Caller Utility version 1.20.";
constexpr const char* MissingDirectory = "/nonexistent/tov-e2e/system";

// The message box of a 34-character text: columns 21-59, rows 10-14, text from column 23.
constexpr int BoxLeft = 21, BoxTop = 10, BoxRight = 59, BoxBottom = 14, TextColumn = 23;

using e2e::TovRun;

e2e::Options WithSystemDirectory(const std::string& directory) {
  e2e::Options options;
  options.Env["TARN"] = directory;
  return options;
}

bool HasEscape(const std::string& bytes) {
  return bytes.find('\x1b') != std::string::npos;
}

TEST(Foundation, TerminalBelow80By25IsRefused) {
  struct Size {
    int Columns, Rows;
  };
  // 79x40 would be the accepted mode 257 if a tall screen added 256: it must not.
  for (Size size : {Size{79, 25}, Size{80, 24}, Size{79, 40}, Size{40, 25}}) {
    SCOPED_TRACE(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
    e2e::Options options = WithSystemDirectory(MissingDirectory);
    options.Columns = size.Columns;
    options.Rows = size.Rows;
    TovRun run(options);
    EXPECT_EQ(e2e::WaitExit(run.Session), 1);
    // Read from the bytes, not the screen: on 40 columns the line wraps.
    const std::string& raw = e2e::RawOutput(run.Session);
    EXPECT_EQ(raw.rfind("Program does not support this display mode!\r\n", 0), 0u) << raw;
    EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
    EXPECT_FALSE(HasEscape(e2e::RawOutput(run.Session))) << "the terminal was touched";
  }
}

TEST(Foundation, MissingSystemDirectoryShowsTheBoxThenTheBanner) {
  TovRun run(WithSystemDirectory(MissingDirectory));
  ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  e2e::WaitQuiet(run.Session);

  EXPECT_EQ(e2e::Text(run.Session, TextColumn, 12, 34), MissingBox);
  EXPECT_EQ(e2e::Text(run.Session, BoxLeft, 12, 2), "│ ");
  EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft, BoxTop).Text, "┌");
  EXPECT_EQ(e2e::CellAt(run.Session, BoxRight, BoxBottom).Text, "┘");
  // Light cyan frame and white text on blue (ANSI numbers: the PC's red/blue swapped).
  e2e::Cell frame = e2e::CellAt(run.Session, BoxLeft + 1, BoxTop);
  EXPECT_EQ(frame.Foreground, 14);
  EXPECT_EQ(frame.Background, 4);
  e2e::Cell text = e2e::CellAt(run.Session, TextColumn, 12);
  EXPECT_EQ(text.Foreground, 15);
  EXPECT_EQ(text.Background, 4);
  // The shadow: dark grey on black, below and right of the box.
  e2e::Cell shadow = e2e::CellAt(run.Session, BoxRight + 2, BoxBottom + 1);
  EXPECT_EQ(shadow.Foreground, 8);
  EXPECT_EQ(shadow.Background, 0);

  e2e::Send(run.Session, "x");
  EXPECT_EQ(e2e::WaitExit(run.Session), 0);
  EXPECT_EQ(e2e::Row(run.Session, 1).substr(0, std::string(Banner).size()), Banner) << run.Screen();
  EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
}

// A larger terminal is accepted (a tall one as mode 3 + 256); the 80x25 screen
// stands at its top-left corner and the cells beyond stay blank.
TEST(Foundation, ALargerTerminalShowsTheScreenAtTheTopLeft) {
  e2e::Options options = WithSystemDirectory(MissingDirectory);
  options.Columns = 100;
  options.Rows = 30;
  TovRun run(options);
  ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  e2e::WaitQuiet(run.Session);
  EXPECT_EQ(e2e::Text(run.Session, TextColumn, 12, 34), MissingBox);
  EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft, BoxTop).Text, "┌");
  for (int row = 1; row <= 30; ++row)
    EXPECT_EQ(e2e::Text(run.Session, 81, row, 20), std::string(20, ' ')) << row;
  EXPECT_EQ(e2e::Text(run.Session, 1, 26, 100), std::string(100, ' '));
  e2e::Send(run.Session, " ");
  EXPECT_EQ(e2e::WaitExit(run.Session), 0);
}

TEST(Foundation, CtrlBreakAndSignalsEndWith255AndNoBanner) {
  struct Case {
    const char* Name;
    int Signal;  // 0: the byte 3 from the keyboard
  };
  for (Case c : {Case{"Ctrl-C", 0}, Case{"SIGINT", SIGINT}, Case{"SIGTERM", SIGTERM},
                 Case{"SIGHUP", SIGHUP}}) {
    SCOPED_TRACE(c.Name);
    TovRun run(WithSystemDirectory(MissingDirectory));
    ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
    if (c.Signal == 0)
      e2e::Send(run.Session, "\x03");
    else
      kill(e2e::ProcessId(run.Session), c.Signal);
    EXPECT_EQ(e2e::WaitExit(run.Session), 255);
    EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
    EXPECT_EQ(run.Screen().find("TOV - Tarnwick"), std::string::npos) << run.Screen();
    EXPECT_EQ(run.Screen().find(MissingBox), std::string::npos) << "still on tov's screen";
  }
}

TEST(Foundation, TarnWinsOverTheParameter) {
  e2e::TempDir existing("e2e");
  {
    e2e::Options options = WithSystemDirectory(MissingDirectory);
    options.Arguments = {existing.Path};
    TovRun run(options);
    EXPECT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  }
  {
    e2e::Options options = WithSystemDirectory(existing.Path);
    options.Arguments = {MissingDirectory};
    TovRun run(options);
    // Answers the message boxes a BBS without files may show, until tov ends.
    EXPECT_EQ(e2e::AnswerUntilExit(run.Session, 5), 0);
    EXPECT_EQ(e2e::RawOutput(run.Session).find(MissingBox), std::string::npos);
    EXPECT_NE(run.Screen().find(Banner), std::string::npos) << run.Screen();
  }
  {
    e2e::Options options;  // no TARN: the parameter counts
    options.Arguments = {MissingDirectory};
    TovRun run(options);
    EXPECT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  }
}

// An 8-colour terminal gets bright colours as bold; NO_COLOR and a non-UTF-8
// locale still give a readable box.
TEST(Foundation, EightColoursMonochromeAndPlainLocaleStayReadable) {
  struct Case {
    const char* Name;
    const char* Term;
    const char* NoColor;
    const char* Locale;
  };
  for (Case c :
       {Case{"xterm", "xterm", "", "C.UTF-8"}, Case{"NO_COLOR", "xterm-256color", "1", "C.UTF-8"},
        Case{"C locale", "xterm-256color", "", "C"}}) {
    SCOPED_TRACE(c.Name);
    e2e::Options options = WithSystemDirectory(MissingDirectory);
    options.Term = c.Term;
    options.Env["NO_COLOR"] = c.NoColor;
    options.Env["LC_ALL"] = c.Locale;
    TovRun run(options);
    ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
    e2e::WaitQuiet(run.Session);
    EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft, BoxTop).Text, "┌") << run.Screen();
    EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft + 1, BoxBottom).Text, "─");
    EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft, BoxTop + 1).Text, "│");
    e2e::Cell frame = e2e::CellAt(run.Session, BoxLeft + 1, BoxTop);
    e2e::Cell text = e2e::CellAt(run.Session, TextColumn, 12);
    if (std::string(c.NoColor).empty() && std::string(c.Term) == "xterm") {
      EXPECT_EQ(frame.Foreground, 6);
      EXPECT_TRUE(frame.Bold);
      EXPECT_EQ(frame.Background, 4);
      EXPECT_EQ(text.Foreground, 7);
      EXPECT_TRUE(text.Bold);
    } else if (!std::string(c.NoColor).empty()) {
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          e2e::Cell cell = e2e::CellAt(run.Session, column, row);
          ASSERT_EQ(cell.Foreground, -1) << column << "," << row;
          ASSERT_EQ(cell.Background, -1) << column << "," << row;
        }
    }
    e2e::Send(run.Session, "\r");
    EXPECT_EQ(e2e::WaitExit(run.Session), 0);
  }
}

TEST(Foundation, UnknownTerminalTypeIsOneLineAndExit1) {
  e2e::Options options = WithSystemDirectory(MissingDirectory);
  options.Term = "tov-no-such-terminal";
  TovRun run(options);
  EXPECT_EQ(e2e::WaitExit(run.Session), 1);
  const std::string& raw = e2e::RawOutput(run.Session);
  EXPECT_NE(raw.find("tov-no-such-terminal"), std::string::npos) << raw;
  EXPECT_EQ(raw.find('\n'), raw.size() - 1) << "one line: " << raw;
  EXPECT_FALSE(HasEscape(raw));
  EXPECT_EQ(e2e::TerminalModes(run.Session), e2e::InitialTerminalModes(run.Session));
}

TEST(Foundation, HelpAndVersionPrintAndExit0) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    e2e::Options options;
    options.Arguments = {option};
    TovRun run(options);
    EXPECT_EQ(e2e::WaitExit(run.Session), 0);
    const std::string& raw = e2e::RawOutput(run.Session);
    EXPECT_NE(raw.find(std::string(option) == "--help" ? "Usage: tov" : "tov 1.20"),
              std::string::npos)
        << raw;
    EXPECT_FALSE(HasEscape(raw));
  }
}

TEST(Foundation, ShrinkingShowsANoticeAndGrowingRepaintsEverything) {
  TovRun run(WithSystemDirectory(MissingDirectory));
  ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  e2e::WaitQuiet(run.Session);

  // The notice fits the width it has, down to a 40-column terminal.
  e2e::Resize(run.Session, 70, 20);
  ASSERT_TRUE(e2e::WaitForText(run.Session, "please enlarge it (it has 70 by 20)")) << run.Screen();
  e2e::Resize(run.Session, 40, 25);
  ASSERT_TRUE(e2e::WaitForText(run.Session, "please enlarge it (it has 40 by 25)")) << run.Screen();
  EXPECT_EQ(run.Screen().find(MissingBox), std::string::npos) << run.Screen();
  e2e::Send(run.Session, "x");  // not seen: tov must not act on keys it cannot show
  e2e::WaitQuiet(run.Session);

  e2e::Resize(run.Session, 80, 25);
  ASSERT_TRUE(e2e::WaitForText(run.Session, MissingBox)) << run.Screen();
  e2e::WaitQuiet(run.Session);
  EXPECT_EQ(run.Screen().find("please enlarge"), std::string::npos) << run.Screen();
  EXPECT_EQ(e2e::CellAt(run.Session, BoxLeft, BoxTop).Text, "┌");
  EXPECT_EQ(e2e::CellAt(run.Session, BoxRight + 2, BoxBottom + 1).Foreground, 8);
  EXPECT_EQ(e2e::WaitExit(run.Session, 300), -1) << "the key typed while small ended the box";

  e2e::Send(run.Session, "\033");  // a lone Esc is a key once the Esc delay has run out
  EXPECT_EQ(e2e::WaitExit(run.Session), 0);
}

}  // namespace

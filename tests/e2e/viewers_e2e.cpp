// The viewers on a real terminal, on node 1 of the demo BBS: the error-log offer
// opens the error log viewer, F10 shows the top caller's visit with its counts,
// Alt-P and Alt-A print into the configured printer, F9 and F8 show answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

// ANSI palette indexes of the PC colours the viewers use.
constexpr int AnsiBlue = 4, AnsiBrown = 3, AnsiYellow = 11, AnsiWhite = 15;

class ViewersOnTheDemo : public e2e::DemoTest {
 protected:
  ViewersOnTheDemo() : e2e::DemoTest("viewers-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    Printer = Root + "/printer.txt";
    Session = e2e::Start(e2e::DemoOptions(Root, Root + "/BBS"));
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(
        e2e::WaitForText(Session, "ERRORS.LOG found. Press ESC to abort - other key to view."))
        << Screen();
  }

  // Alt-letter is Esc and the letter; what follows waits longer than the Esc delay.
  void PressAlt(char letter) {
    e2e::Send(Session, std::string("\x1b") + letter);
    e2e::PauseAfterEscape();
  }
  std::string Screen() { return e2e::ScreenText(Session); }
  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  // Cells of a row, as UTF-8.
  std::string Cells(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
      std::string glyph = e2e::CellAt(Session, column, row).Text;
      text += glyph.empty() ? " " : glyph;
    }
    return text;
  }
  // Waits until the printer file has grown past `size` bytes and stays so.
  std::string PrintedAfter(std::size_t size) {
    for (int i = 0; i < 100; ++i) {
      std::string text = fixture::ReadText(Printer);
      if (text.size() > size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fixture::ReadText(Printer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fixture::ReadText(Printer);
  }
  // A print job without its header's date and time.
  static std::string WithoutClock(const std::string& job) {
    std::size_t stamp = job.find(" +++\r\n");
    constexpr std::size_t Clock = 17;  // " + MM-DD-YY HH:MM"
    if (stamp == std::string::npos || stamp < Clock) return job;
    return job.substr(0, stamp - Clock) + job.substr(stamp);
  }

  std::string Printer;
};

TEST_F(ViewersOnTheDemo, TheErrorLogOfferOpensTheViewerAtTheEndOfTheLog) {
  e2e::Send(Session, "x");
  ASSERT_TRUE(
      e2e::WaitForText(Session, "From 03-02-94 to 03-15-94 there have been occured 4 errors."))
      << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(3, 18, 37), "┌──────┤ Error Log ├");
  // The last six lines of the file, the trailing line, nothing below.
  EXPECT_EQ(Cells(5, 20, 59), std::string(40, ' '));
  EXPECT_EQ(Cells(6, 20, 59), "Date    : 03-15-94 00:19:48" + std::string(13, ' '));
  EXPECT_EQ(Cells(8, 20, 59), "Error   : Time-out waiting for the calle");
  EXPECT_EQ(Cells(9, 20, 59), "Module  : LOGON" + std::string(25, ' '));
  EXPECT_EQ(Cells(11, 20, 59), std::string(40, ' '));
  e2e::Cell text = e2e::CellAt(Session, 20, 6);
  EXPECT_EQ(text.Foreground, AnsiYellow);
  EXPECT_EQ(text.Background, AnsiBrown);
  e2e::Cell summary = e2e::CellAt(Session, 11, 22);
  EXPECT_EQ(summary.Foreground, AnsiYellow);
  EXPECT_EQ(summary.Background, AnsiBlue);

  // Alt-A prints the whole log, the trailing line as an empty line.
  PressAlt('a');
  std::string printed = PrintedAfter(0);
  std::string expected = "+++ TOV v1.20 + " + Root + "/BBS/NODE1/ERRORS.LOG +++\r\n\r\n";
  expected += fixture::ReadText(Root + "/BBS/NODE1/ERRORS.LOG") + "\r\n\r\n";
  EXPECT_EQ(WithoutClock(printed), expected);

  // Alt-D, answered y, deletes the file; the viewer stays with what it loaded.
  PressAlt('d');
  ASSERT_TRUE(e2e::WaitForText(Session, "Really delete ERRORS.LOG? (y/N)")) << Screen();
  e2e::Send(Session, "y");
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG erased.")) << Screen();
  EXPECT_FALSE(fs::exists(Root + "/BBS/NODE1/ERRORS.LOG"));
  e2e::Send(Session, "\r");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(9, 20, 34), "Module  : LOGON") << Screen();

  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_FALSE(Shows("Error Log")) << Screen();
}

TEST_F(ViewersOnTheDemo, F10ShowsTheVisitWithItsCountsAndAltPPrintsIt) {
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
  e2e::WaitQuiet(Session);

  // The top row is the node's last call: Juniper Ashdown, 11:45 to 12:20 on 03-16-94.
  e2e::Send(Session, KeyF10);
  ASSERT_TRUE(e2e::WaitForText(Session, "--- Pages")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(3, 3, 23), "┌──────┤ System Log ├");
  EXPECT_EQ(Cells(5, 5, 22), "16-Mar-94 11:45 --");
  EXPECT_EQ(Cells(5, 24, 75).substr(0, 37), "Juniper Ashdown online at 28800 baud,");
  EXPECT_EQ(Cells(11, 24, 47), "Juniper Ashdown offline ");  // the file's end shows its last line
  EXPECT_EQ(Cells(12, 5, 75), std::string(71, ' '));
  EXPECT_EQ(Cells(20, 6, 75),
            " From 11:45 to 12:20 in 03-16-94 the caller was Juniper Ashdown       ");
  EXPECT_EQ(Cells(22, 7, 74),
            "Messages 1 (del 0) --- Downloads 2 --- Uploads 0 (pvt 0) --- Pages 1");
  EXPECT_EQ(e2e::CellAt(Session, 5, 5).Foreground, AnsiWhite);
  EXPECT_EQ(e2e::CellAt(Session, 24, 5).Foreground, AnsiYellow);
  EXPECT_EQ(e2e::CellAt(Session, 24, 5).Background, AnsiBlue);
  EXPECT_EQ(e2e::CellAt(Session, 16, 22).Foreground, AnsiYellow);  // "1" stands out
  EXPECT_EQ(e2e::CellAt(Session, 7, 22).Foreground, AnsiBrown);    // the labels do not

  PressAlt('p');
  std::string printed = PrintedAfter(0);
  EXPECT_EQ(printed.rfind("+++ TOV v1.20 + " + Root + "/BBS/NODE1/SYSTEM.LOG + ", 0), 0u)
      << printed;
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = printed.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(printed.substr(start, end - start));
  ASSERT_EQ(lines.size(), 10u) << printed;  // header, empty, the seven lines, empty
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "16-Mar-94 11:45 --  Juniper Ashdown online at 28800 baud, node 1");
  EXPECT_EQ(lines[8], "16-Mar-94 12:20 --  Juniper Ashdown offline");
  EXPECT_EQ(lines[9], "");

  // PgDn stops at the last line, which the end of the file lets show.
  e2e::Send(Session, KeyPgDn);
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(5, 24, 47), "Juniper Ashdown offline ") << Screen();
  EXPECT_EQ(Cells(6, 5, 75), std::string(71, ' ')) << Screen();
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "  LogOn  ")) << Screen();

  // F9 and F8 show her answers: the "**" block in either mode.
  for (const char* key : {KeyF9, KeyF8}) {
    e2e::Send(Session, key);
    ASSERT_TRUE(e2e::WaitForText(Session, "New User Answers")) << Screen();
    ASSERT_TRUE(e2e::WaitForText(Session, "Do you agree to the rules")) << Screen();
    e2e::WaitQuiet(Session);
    EXPECT_EQ(Cells(5, 5, 54), "** Juniper Ashdown        answered 16-Mar-94 11:47");
    EXPECT_EQ(Cells(6, 5, 7), "---");
    EXPECT_EQ(Cells(11, 5, 74), std::string(70, ' ')) << Screen();  // "** Odette" is not shown
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitForText(Session, "  LogOn  ")) << Screen();
  }
}

}  // namespace

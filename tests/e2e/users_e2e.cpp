// The user view on the demo BBS in a real terminal: Enter shows the selected
// caller's record, P shows and hides the password, Enter goes back; the one caller
// whose account is gone from the user base gets the message instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

const std::string KeyDown = "\x1b[B";
const std::string NotFound = "Sorry, this user doesn't belong anymore to your user base.";
// The demo's caller of node 1 who has no user record.
const std::string MissingCaller = "Tobias Grell";
constexpr int FirstListRow = 6;
constexpr int NodeOneCallers = 15;
// The terminal reports ANSI palette indices: PC 15 white stays 15, PC 11 light
// cyan (the values) is ANSI 14, PC 9 light blue ("Yes", set flags) is ANSI 12.
constexpr int AnsiWhite = 15, AnsiLightCyan = 14, AnsiLightBlue = 12;

class UsersOnTheDemoBbs : public e2e::DemoTest {
 protected:
  UsersOnTheDemoBbs() : e2e::DemoTest("users-e2e") {}

  // Starts tov on node 1 and declines the error log it offers.
  void OpenNodeOne() {
    e2e::Options options;
    options.Env["TARN"] = Root + "/BBS";
    options.WorkingDirectory = Root;
    Session = e2e::Start(options);
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitForText(Session, "LogOff")) << Screen();
    e2e::WaitQuiet(Session);
  }

  std::string Screen() const { return Session ? e2e::ScreenText(Session) : ""; }

  std::string Cells(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column) {
      std::string glyph = e2e::CellAt(Session, column, row).Text;
      text += glyph.empty() ? " " : glyph;
    }
    return text;
  }

  // The visible name on a caller row, without the padding.
  std::string ListedName(int listRow) const {
    std::string name = Cells(FirstListRow + listRow - 1, 7, 21);
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  bool Showing(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  bool InUserView() const { return Showing("User's Name  :"); }
};

TEST_F(UsersOnTheDemoBbs, EnterShowsTheRecordPTogglesThePasswordEnterGoesBack) {
  OpenNodeOne();
  ASSERT_EQ(ListedName(1), "Juniper Ashdown") << Screen();
  e2e::Send(Session, "\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "User's Name  :")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(3, 3, 37), "User's Name  : Juniper Ashdown (12)") << Screen();
  EXPECT_EQ(Cells(5, 18, 25), "******* ");
  EXPECT_EQ(Cells(14, 3, 33), "Downloads : 2 files, 332 kBs   ");
  EXPECT_EQ(Cells(18, 3, 33), "Security Level : 10 (new user) ");
  EXPECT_EQ(Cells(16, 64, 71), "08-14-77");
  EXPECT_EQ(Cells(18, 64, 69), "Female");
  EXPECT_EQ(Cells(25, 2, 27), " Space Load User Editor  │");
  EXPECT_EQ(e2e::CellAt(Session, 3, 3).Foreground, AnsiWhite) << "labels in white";
  EXPECT_EQ(e2e::CellAt(Session, 18, 3).Foreground, AnsiLightCyan) << "values in light cyan";
  EXPECT_EQ(e2e::CellAt(Session, 17, 14).Foreground, AnsiLightBlue) << "transfer words";

  e2e::Send(Session, "P");
  ASSERT_TRUE(e2e::WaitForText(Session, "BRAMBLE")) << Screen();
  EXPECT_EQ(Cells(5, 18, 25), "BRAMBLE ");
  e2e::Send(Session, "p");
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(5, 18, 25), "******* ") << Screen();

  e2e::Send(Session, "\r");
  e2e::WaitQuiet(Session);
  EXPECT_FALSE(InUserView()) << Screen();
  EXPECT_EQ(ListedName(1), "Juniper Ashdown") << Screen();
  EXPECT_NE(Screen().find("LogOff"), std::string::npos);
}

// Goes down the whole list of node 1: every caller shows a record with the name,
// except the one the user base no longer holds. Each step waits for what it needs
// to see rather than for the screen to be idle, so the walk stays quick.
TEST_F(UsersOnTheDemoBbs, EveryCallerButTheMissingOneShowsTheirRecord) {
  OpenNodeOne();
  int messages = 0;
  for (int row = 1; row <= NodeOneCallers; ++row) {
    std::string name = ListedName(row);
    ASSERT_FALSE(name.empty()) << "row " << row << "\n" << Screen();
    e2e::Send(Session, "\r");
    if (name == MissingCaller) {
      ASSERT_TRUE(e2e::WaitForText(Session, NotFound)) << Screen();
      EXPECT_FALSE(InUserView());
      e2e::Send(Session, " ");  // closes the message; the list stays
      ASSERT_TRUE(e2e::WaitUntil(Session, [&] { return !Showing(NotFound); })) << Screen();
      ++messages;
    } else {
      ASSERT_TRUE(e2e::WaitForText(Session, "User's Name  : " + name)) << Screen();
      EXPECT_FALSE(Showing(NotFound)) << name;
      e2e::Send(Session, "\r");
      ASSERT_TRUE(e2e::WaitUntil(Session, [&] { return !InUserView() && Showing("LogOff"); }))
          << Screen();
    }
    e2e::WaitQuiet(Session, 30);  // the rest of the list's redraw
    e2e::Send(Session, KeyDown);  // keys are taken in order: no wait before the next Enter
  }
  EXPECT_EQ(messages, 1) << MissingCaller << " is on the list once";
}

}  // namespace

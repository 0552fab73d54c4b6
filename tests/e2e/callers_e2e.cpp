// The caller list on a real terminal, on the demo BBS: the list, the bar, help, a
// delete, the Quit? question and the exit banner; the node prompt of the two-node
// demo; and the demo's logs and answers as the viewers find them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* KeyUp = "\x1b[A";
constexpr const char* KeyDown = "\x1b[B";
constexpr const char* KeyDel = "\x1b[3~";
constexpr const char* KeyF8 = "\x1b[19~";
constexpr const char* KeyF9 = "\x1b[20~";
constexpr const char* KeyF10 = "\x1b[21~";
constexpr int AnsiRed = 1;  // the bar's background (PC red is ANSI 1)
constexpr const char* Banner = "TOV - Tarnwick Last Caller Utility version 1.20.";

// Longer than tov's Esc delay, so an Esc and the key after it stay two keys.
void PauseAfterEscape() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

class DemoBbs : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::canonical(fixture::TempDirectory("callers-e2e")).string();
    ASSERT_EQ(std::system((std::string("'") + TOV_DEMO_BINARY + "' '" + Root + "'").c_str()), 0);
  }
  void TearDown() override {
    if (Session) e2e::Finish(Session);
    fs::remove_all(Root);
  }

  // As scripts/demo starts it: from the demo folder, the stand-in editor on PATH.
  void StartTov(const std::string& systemDirectory) {
    e2e::Options options;
    options.Arguments = {systemDirectory};
    options.Env["PATH"] = Root + "/bin:/usr/bin:/bin";
    options.Env["TOV_PRINTER"] = Root + "/printer.txt";
    options.WorkingDirectory = Root;
    Session = e2e::Start(options);
  }

  // Node 1 of the demo as a one-node BBS: its directory is the system directory.
  void StartNodeOneAlone() {
    StartTov(Root + "/BBS/NODE1");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
    e2e::WaitQuiet(Session);
  }

  void Press(const std::string& keys) {
    e2e::Send(Session, keys);
    e2e::WaitQuiet(Session);
  }

  // Alt-letter is Esc and the letter; whatever follows must wait.
  void PressAlt(char letter) {
    e2e::Send(Session, std::string("\x1b") + letter);
    PauseAfterEscape();
  }

  bool BarOn(int screenRow) { return e2e::CellAt(Session, 5, screenRow).Background == AnsiRed; }

  std::vector<int> BarRows() {
    std::vector<int> rows;
    for (int row = 6; row <= 20; ++row)
      if (BarOn(row)) rows.push_back(row);
    return rows;
  }

  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  std::string Screen() { return e2e::ScreenText(Session); }

  std::string Root;
  e2e::Session* Session = nullptr;
};

TEST_F(DemoBbs, TheListTheBarHelpDeleteAndQuit) {
  StartNodeOneAlone();
  EXPECT_NE(e2e::Row(Session, 1).find("Tarnwick Last Caller Utility v 1.20"), std::string::npos);
  EXPECT_NE(e2e::Row(Session, 6).find("Juniper Ashdown"), std::string::npos) << Screen();
  EXPECT_NE(e2e::Row(Session, 20).find("Mara Quill"), std::string::npos) << Screen();
  EXPECT_NE(e2e::Row(Session, 20).find("LOCAL"), std::string::npos) << Screen();
  EXPECT_EQ(BarRows(), std::vector<int>{6}) << Screen();

  Press(KeyDown);
  EXPECT_EQ(BarRows(), std::vector<int>{7}) << Screen();
  Press(KeyUp);
  EXPECT_EQ(BarRows(), std::vector<int>{6}) << Screen();
  Press(KeyUp);  // from the top row to the bottom one
  EXPECT_EQ(BarRows(), std::vector<int>{20}) << Screen();
  Press(KeyDown);

  e2e::Send(Session, "?");
  ASSERT_TRUE(e2e::WaitForText(Session, "-- Move bar")) << Screen();
  Press("x");
  EXPECT_FALSE(Shows("-- Move bar")) << Screen();
  EXPECT_EQ(BarRows(), std::vector<int>{6}) << Screen();

  // Delete the second row: Wilhelmina Cartwright-Oakes, the file's 14th record.
  const std::string file = Root + "/BBS/NODE1/SLCALLER.BBS";
  fixture::Bytes before = fixture::ReadFile(file);
  ASSERT_EQ(before.size(), 15u * 86);
  Press(KeyDown);
  PressAlt('d');
  ASSERT_TRUE(e2e::WaitForText(Session, "Press <del> to delete current person")) << Screen();
  Press(KeyDel);
  fixture::Bytes expected(before.begin(), before.begin() + 13 * 86);
  expected.insert(expected.end(), before.begin() + 14 * 86, before.end());
  EXPECT_EQ(fixture::ReadFile(file), expected);
  EXPECT_NE(e2e::Row(Session, 7).find("Dorian Vale"), std::string::npos) << Screen();
  EXPECT_FALSE(Shows("Cartwright")) << Screen();
  EXPECT_EQ(BarRows(), std::vector<int>{6}) << Screen();

  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Quit? (Y/n)")) << Screen();
  e2e::Send(Session, "y");
  EXPECT_EQ(e2e::WaitExit(Session), 0);
  EXPECT_TRUE(Shows(Banner)) << Screen();
}

TEST_F(DemoBbs, NodeTwoCanBeChosenAndNodeZeroEnds) {
  StartTov(Root + "/BBS");
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "2\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "Horatio Blackwood")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_NE(e2e::Row(Session, 6).find("Ines Marlowe"), std::string::npos) << Screen();
  EXPECT_NE(e2e::Row(Session, 9).find("Clara Wexley"), std::string::npos) << Screen();
  EXPECT_EQ(BarRows(), std::vector<int>{6}) << Screen();

  // Quit leads to the node prompt of the next pass; node 0 ends the program.
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Quit? (Y/n)")) << Screen();
  e2e::Send(Session, "y");
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "9\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "There are not so many node directories in TOV.CFG."))
      << Screen();
  Press(" ");
  e2e::Send(Session, "0\r");
  EXPECT_EQ(e2e::WaitExit(Session), 0);
  EXPECT_TRUE(Shows(Banner)) << Screen();
}

// Every demo caller's visit is in SYSTEM.LOG under the caller's name, log-on time
// and date (the call past midnight and the one logged a minute early included),
// and F8 finds everyone's answers; F9 only those in the newer layout.
TEST_F(DemoBbs, TheViewersFindWhatTheDemoHolds) {
  StartTov(Root + "/BBS");
  ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
  e2e::Send(Session, "1\r");
  ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
  e2e::Send(Session, "x");
  ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured 4 errors.")) << Screen();
  EXPECT_TRUE(Shows("From 03-02-94 to 03-15-94 there have been occured 4 errors.")) << Screen();
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
  e2e::WaitQuiet(Session);

  const std::vector<std::string> olderLayout = {"Mara Quill", "Dorian Vale", "Clara Wexley",
                                                "Felix Arkwright"};
  for (int row = 1; row <= 15; ++row) {
    std::string name;
    for (int column = 7; column <= 21; ++column) {
      std::string glyph = e2e::CellAt(Session, column, row + 5).Text;
      name += glyph.empty() ? " " : glyph;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();

    e2e::Send(Session, KeyF10);
    ASSERT_TRUE(e2e::WaitForText(Session, "--- Pages")) << "row " << row << "\n" << Screen();
    EXPECT_TRUE(Shows(name)) << Screen();
    Press("\x1b");

    e2e::Send(Session, KeyF8);
    e2e::WaitQuiet(Session, 300);
    EXPECT_FALSE(Shows("User not in NEWUSER.ASW!")) << "F8 on row " << row << "\n" << Screen();
    Press("\x1b");

    bool older = false;
    for (const auto& n : olderLayout) older = older || n.rfind(name, 0) == 0;
    e2e::Send(Session, KeyF9);
    e2e::WaitQuiet(Session, 300);
    EXPECT_EQ(Shows("User not in NEWUSER.ASW!"), older) << "F9 on row " << row << "\n" << Screen();
    Press("\x1b");
    Press(KeyDown);
  }
}

}  // namespace

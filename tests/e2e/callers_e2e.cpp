// The caller list on a real terminal, on the demo BBS: the list, the bar, help, a
// delete, the Quit? question and the exit banner; the node prompt of the two-node
// demo; and the demo's logs and answers as the viewers find them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace e2e::keys;

constexpr int AnsiRed = 1;  // the bar's background (PC red is ANSI 1)
constexpr const char* Banner = "TOV - Tarnwick Last Caller Utility version 1.20.";

class DemoBbs : public e2e::DemoTest {
 protected:
  DemoBbs() : e2e::DemoTest("callers-e2e") {}

  // As scripts/demo starts it: from the demo folder, the stand-in editor on PATH.
  void StartTov(const std::string& systemDirectory) {
    Session = e2e::Start(e2e::DemoOptions(Root, systemDirectory));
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
    e2e::PauseAfterEscape();
  }

  bool BarOn(int screenRow) { return e2e::CellAt(Session, 5, screenRow).Background == AnsiRed; }

  std::vector<int> BarRows() {
    std::vector<int> rows;
    for (int row = 6; row <= 20; ++row)
      if (BarOn(row)) rows.push_back(row);
    return rows;
  }

  // The visible name on a list row (1..15), without the padding.
  std::string ListedName(int listRow) {
    std::string name;
    for (int column = 7; column <= 21; ++column) {
      std::string glyph = e2e::CellAt(Session, column, listRow + 5).Text;
      name += glyph.empty() ? " " : glyph;
    }
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  bool Shows(const std::string& text) { return Screen().find(text) != std::string::npos; }
  std::string Screen() { return e2e::ScreenText(Session); }
};

// --- the demo's files ------------------------------------------------------------

struct DemoCaller {
  std::string Name;
  unsigned Speed;
  std::string LogOn, LogOff;
};

std::string PascalString(const fixture::Bytes& bytes, std::size_t offset, std::size_t width) {
  std::size_t length = std::min<std::size_t>(bytes[offset], width);
  return std::string(bytes.begin() + static_cast<long>(offset + 1),
                     bytes.begin() + static_cast<long>(offset + 1 + length));
}

std::vector<DemoCaller> CallersIn(const std::string& file) {
  fixture::Bytes bytes = fixture::ReadFile(file);
  EXPECT_EQ(bytes.size() % 86, 0u) << file;
  std::vector<DemoCaller> callers;
  for (std::size_t at = 0; at + 86 <= bytes.size(); at += 86)
    callers.push_back({PascalString(bytes, at, 35), bytes[at + 63] + 256u * bytes[at + 64],
                       PascalString(bytes, at + 74, 5), PascalString(bytes, at + 80, 5)});
  return callers;
}

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::string text = fixture::ReadText(file), line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") != 0) {
      line += text[at];
      continue;
    }
    lines.push_back(line);
    line.clear();
    ++at;
  }
  EXPECT_TRUE(line.empty()) << file << " ends without CR LF";
  return lines;
}

TEST_F(DemoBbs, WritesBothNodesWithEveryFileTheProgramReads) {
  const std::string bbs = Root + "/BBS/";
  EXPECT_EQ(Lines(bbs + "TOV.CFG"), (std::vector<std::string>{bbs + "NODE1", bbs + "NODE2"}));

  std::vector<DemoCaller> one = CallersIn(bbs + "NODE1/SLCALLER.BBS");
  std::vector<DemoCaller> two = CallersIn(bbs + "NODE2/SLCALLER.BBS");
  EXPECT_GE(one.size(), 15u);
  EXPECT_GE(two.size(), 2u);
  EXPECT_LT(two.size(), 15u);
  std::vector<bool> digits(6, false);
  bool local = false, longName = false, pastMidnight = false;
  for (const DemoCaller& c : one) {
    if (c.Speed == 0)
      local = true;
    else
      digits[std::to_string(c.Speed).size()] = true;
    longName = longName || c.Name.size() > 15;
    pastMidnight = pastMidnight || c.LogOn > c.LogOff;
  }
  EXPECT_TRUE(local && digits[3] && digits[4] && digits[5]) << "speeds: local, 3, 4 and 5 digits";
  EXPECT_TRUE(longName) << "a name longer than the 15 characters shown";
  EXPECT_TRUE(pastMidnight) << "a call that ran past midnight";

  for (const char* node : {"NODE1/", "NODE2/"}) {
    EXPECT_GE(fixture::ReadFile(bbs + node + "CONFIG.BBS").size(), 9711u) << node;
    EXPECT_FALSE(Lines(bbs + node + "SYSTEM.LOG").empty()) << node;
  }
  EXPECT_TRUE(fs::exists(bbs + "NODE1/ERRORS.LOG"));
  EXPECT_FALSE(fs::exists(bbs + "NODE2/ERRORS.LOG"));

  // The user base: every caller but one has a user record and an extended one.
  fixture::Bytes users = fixture::ReadFile(bbs + "USERS.BBS");
  std::size_t extended = fixture::ReadFile(bbs + "SUSERS.BBS").size() / 684;
  std::vector<std::string> missing;
  for (const auto* list : {&one, &two})
    for (const DemoCaller& c : *list) {
      bool found = false;
      for (std::size_t at = 0; at + 158 <= users.size(); at += 158) {
        if (PascalString(users, at, 35) != c.Name) continue;
        auto ext = static_cast<std::int16_t>(users[at + 153] | users[at + 154] << 8);
        found = ext >= 0 && static_cast<std::size_t>(ext) < extended;
      }
      if (!found && std::find(missing.begin(), missing.end(), c.Name) == missing.end())
        missing.push_back(c.Name);
    }
  EXPECT_EQ(missing.size(), 1u) << "callers without a user record: " << missing.size();

  // New-user answers in both layouts: blocks that open with "**", and others.
  bool starred = false, other = false;
  for (const std::string& line : Lines(bbs + "NEWUSER.ASW")) {
    if (line.rfind("** ", 0) == 0) starred = true;
    if (line.rfind("User name : ", 0) == 0) other = true;
  }
  EXPECT_TRUE(starred && other);

  // The stand-in editor: a shell script that may be run and shows its argument.
  const std::string editor = Root + "/bin/MOX.EXE";
  EXPECT_TRUE((fs::status(editor).permissions() & fs::perms::owner_exec) != fs::perms::none);
  std::string script = fixture::ReadText(editor);
  EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
  EXPECT_NE(script.find("\"$1\""), std::string::npos);
  EXPECT_NE(script.find("read"), std::string::npos);
}

// --- tov on the demo -------------------------------------------------------------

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
  // Fifteen characters of a name show: "Horatio Blackwood" is cut.
  ASSERT_TRUE(e2e::WaitForText(Session, "Clara Wexley")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_NE(e2e::Row(Session, 6).find("Ines Marlowe"), std::string::npos) << Screen();
  EXPECT_NE(e2e::Row(Session, 8).find("  Horatio Blackwo  "), std::string::npos) << Screen();
  EXPECT_NE(e2e::Row(Session, 9).find("Clara Wexley"), std::string::npos) << Screen();
  EXPECT_EQ(e2e::Row(Session, 10).find_first_not_of(' '), std::string::npos) << Screen();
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
// and F8 finds everyone's answers; F9 only those in the newer layout. Each step
// waits for what it needs to see, not for the screen to be idle, so the walk
// down the fifteen rows stays quick.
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

  const std::string notFound = "User not in NEWUSER.ASW!";
  // The column header is under every viewer's frame: seen again, the list is back.
  auto listBack = [&] { return Shows("  LogOn  "); };
  // The answers window holds its "---" line, or says that the caller has none.
  auto answersShown = [&] {
    return Shows(notFound) || e2e::CellAt(Session, 5, 6).Text + e2e::CellAt(Session, 6, 6).Text +
                                      e2e::CellAt(Session, 7, 6).Text ==
                                  "---";
  };
  const std::vector<std::string> olderLayout = {"Mara Quill", "Dorian Vale", "Clara Wexley",
                                                "Felix Arkwright"};
  for (int row = 1; row <= 15; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::string name = ListedName(row);
    ASSERT_FALSE(name.empty()) << Screen();

    e2e::Send(Session, KeyF10);
    ASSERT_TRUE(e2e::WaitForText(Session, "--- Pages")) << Screen();
    EXPECT_TRUE(Shows("the caller was " + name)) << Screen();
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitUntil(Session, listBack)) << Screen();

    e2e::Send(Session, KeyF8);
    ASSERT_TRUE(e2e::WaitUntil(Session, answersShown)) << Screen();
    EXPECT_FALSE(Shows(notFound)) << "F8\n" << Screen();
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitUntil(Session, listBack)) << Screen();

    bool older = false;
    for (const auto& n : olderLayout) older = older || n.rfind(name, 0) == 0;
    e2e::Send(Session, KeyF9);
    ASSERT_TRUE(e2e::WaitUntil(Session, answersShown)) << Screen();
    EXPECT_EQ(Shows(notFound), older) << "F9\n" << Screen();
    e2e::Send(Session, "\x1b");
    ASSERT_TRUE(e2e::WaitUntil(Session, listBack)) << Screen();

    e2e::Send(Session, KeyDown);
    ASSERT_TRUE(e2e::WaitUntil(Session, [&] {
      return BarRows() == std::vector<int>{row % 15 + 6};
    })) << Screen();
  }
}

}  // namespace

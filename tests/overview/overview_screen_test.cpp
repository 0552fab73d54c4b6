// The whole-system screen: what it shows of a fixture BBS, cell by cell, in
// colour and monochrome; its keys; the way back; damaged nodes.
#include "overview/overview_screen.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "fixture/callers.hpp"
#include "fixture/writer.hpp"
#include "overview/system_data.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"

namespace {

using platform::test::PushKey;

// Builds a small BBS on disk, runs the overview over it with a fixed clock and queued keys, and
// compares what was drawn with expected rows and attributes. ShowOverview keeps control until Esc,
// so an idle callback works from inside it: once the queued keys are read it copies the screen,
// then pushes Esc. Esc brings back the screen underneath, so tests that look at colours put the
// copy back first. The forty stars made here are the line that stands before each logon in the
// fixture logs.
std::string Stars() {
  return std::string(40, '*');
}

// Each test gets its own copy of the files, so it may overwrite, damage or append to them. Tests
// that change a log do so after SetUp and before ShowOverview, except the one about a logon
// arriving while the screen is up.
class Overview : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    // The closing slash lets node names and file names be appended directly, as in Root +
    // "N1/SYSTEM.LOG".
    Root = std::filesystem::canonical(fixture::TempDirectory("overview")).string() + "/";
    bbs::SystemDirectory = Root;
    bbs::MultiNode = true;
    // Noon on 1 June 2026 decides what counts as today and fills the clock in the bottom row. The
    // start moment, 09:00, lies before the 10:15 error, which is therefore marked on node 2.
    platform::test::SetClock({2026, 6, 1, 12, 0, 0});
    overview::StartMoment = "2026-06-01 09:00:00";
    // GONE is listed in TOV.CFG but not created, which gives the third node its "Directory not
    // found" row.
    for (const char* node : {"N1", "N2"}) std::filesystem::create_directories(Root + node);
    fixture::WriteFile(Root + "TOV.CFG",
                       fixture::DosText({Root + "N1", Root + "N2", Root + "GONE"}));
    // Node 1: ZED is on now, called twice today.
    fixture::WriteFile(Root + "N1/SLCALLER.BBS",
                       fixture::CallerFileBytes({{"AMY", 2400, "06-01-26", "08:10", "08:40"}}));
    // ZED has no offline line, so the node is on now, since 11:40. AMY's visit is closed, and the
    // two logons make the 2 under Today.
    fixture::WriteFile(
        Root + "N1/SYSTEM.LOG",
        fixture::DosText({Stars(), "01-Jun-26 08:10  AMY online at 2400 baud",
                          "01-Jun-26 08:20  Download: X.ZIP (3 KB)", "01-Jun-26 08:40  AMY offline",
                          Stars(), "01-Jun-26 11:40  ZED online at 14400 baud"}));
    // Node 2: idle, BOB called yesterday and once today; an error after tov's start.
    fixture::WriteFile(Root + "N2/SLCALLER.BBS",
                       fixture::CallerFileBytes({{"BOB", 9600, "06-01-26", "09:05", "09:30"}}));
    // The visit of 31 May appears in the timeline but is left out of the counts: node 2 shows 1
    // for today, and the totals show 3 calls (AMY, ZED, BOB).
    fixture::WriteFile(
        Root + "N2/SYSTEM.LOG",
        fixture::DosText({Stars(), "31-May-26 22:00  BOB online at 9600 baud",
                          "31-May-26 22:30  BOB offline", Stars(),
                          "01-Jun-26 09:05  BOB online at 9600 baud",
                          "01-Jun-26 09:10  Message entered", "01-Jun-26 09:30  BOB offline"}));
    // The timeline merges this record with the log lines by time: 10:15 falls between BOB's logoff
    // at 09:30 and ZED's logon at 11:40.
    fixture::WriteFile(
        Root + "N2/ERRORS.LOG",
        fixture::DosText({"Date    : 06-01-26 10:15:00", "Version : Tarnwick 2.10, node 2",
                          "Error   : Carrier lost", "Module  : TRANSFER"}));
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  // The screen as it stands at the first wait for a key, and then Esc.
  std::vector<std::string> Shown(const std::vector<int>& keys = {}) {
    // Stays empty if the overview returns before the capture, so callers assert 25 rows before
    // they index into the result.
    std::vector<std::string> seen;
    bool pushed = false;
    platform::test::OnIdle([&] {
      // This test stands before the push below, so the capture waits for a later idle turn, when
      // the overview has read the keys and drawn their effect. The check on seen keeps a further
      // turn from overwriting the capture or pushing a second Esc.
      if (pushed && platform::test::KeysLeft() == 0 && seen.empty()) {
        seen = platform::test::ScreenLines();
        Attrs = Snapshot();
        PushKey(screen::KeyEsc);
      }
      // The keys are pushed on the first idle turn, when the overview is already waiting, and once
      // only.
      if (!pushed) {
        pushed = true;
        for (int key : keys) PushKey(key);
      }
    });
    overview::ShowOverview({});
    // The callback refers to local variables of this function, so it has to be removed before they
    // go out of scope.
    platform::test::OnIdle(nullptr);
    return seen;
  }
  static screen::ScreenCopy Snapshot() {
    screen::ScreenCopy copy;
    screen::SaveScreenTo(copy);
    return copy;
  }
  // Attrs holds characters and attributes from the same moment as the returned lines, which carry
  // text alone.
  std::string Root;
  screen::ScreenCopy Attrs{};
};

// All 25 rows of 80 columns. The hour bar gives hour h the columns 7 + 3h and 8 + 3h: the visits
// light 8 (AMY), 9 (BOB) and 11 (ZED). Hour 12 stays dark because the clock stands at 12:00
// exactly.
const std::vector<std::string> GoldenRows = {
    "  Tarnwick System Overview                                   3 nodes, 1 on now  ",
    " Node Now  Caller                    Speed              Since / left    Today   ",
    "    1 on   ZED                       at 14400 baud      since 11:40         2   ",
    "    2 idle BOB                       9600               left 01.06 09:30    1 ‼ ",
    "    3 ! Directory not found                                                     ",
    "                                                                                ",
    " Today  3 calls  3 callers  0 new  1 msgs  1 down  0 up  0 pages  1 errors      ",
    " 0h   ·· ·· ·· ·· ·· ·· ·· ·· ██ ██ ·· ██ ·· ·· ·· ·· ·· ·· ·· ·· ·· ·· ·· ·· 23",
    " ┌──────┤ Timeline ├──────────────────────────────────────────────────────────┐ ",
    " │  2 31-May-26 22:00  BOB online at 9600 baud                                │ ",
    " │  2 31-May-26 22:30  BOB offline                                            │ ",
    " │  1 01-Jun-26 08:10  AMY online at 2400 baud                                │ ",
    " │  1 01-Jun-26 08:20  Download: X.ZIP (3 KB)                                 │ ",
    " │  1 01-Jun-26 08:40  AMY offline                                            │ ",
    " │  2 01-Jun-26 09:05  BOB online at 9600 baud                                │ ",
    " │  2 01-Jun-26 09:10  Message entered                                        │ ",
    " │  2 01-Jun-26 09:30  BOB offline                                            │ ",
    " │  2 01-Jun-26 10:15  Error: Carrier lost                                    │ ",
    " │  1 01-Jun-26 11:40  ZED online at 14400 baud                               │ ",
    " │                                                                            │ ",
    " │                                                                            │ ",
    " │                                                                            │ ",
    " │                                                                            │ ",
    " └────────────────────────────────────────────────────────────────────────────┘ ",
    "  Tab Nodes/Timeline │ ↑↓ Move │ Enter Open │ Esc Back │ Date 01.06 Time 12:00  ",
};

// Attribute runs of the rows that carry colour, in colour and in monochrome.
struct RowRuns {
  // Counted from 1, like the columns in the runs. A run is first column, last column and
  // attribute, the background in the high digit and the foreground in the low one: 0x4F is bright
  // white on red.
  int Row;
  std::vector<support::Run> Colour, Mono;
};
// Monochrome can join runs that colour keeps apart: in row 4, columns 38 to 55 and 57 to 72 differ
// in colour but become one run of 0x07.
const RowRuns GoldenRuns[] = {
    {1, {{1, 27, 0x71}, {62, 79, 0x70}}, {{1, 80, 0x70}}},
    {2, {{1, 80, 0x1F}}, {{1, 80, 0x0F}}},
    // The bar is on node 1, the row in the bar's colours whole.
    {3, {{1, 80, 0x4F}}, {{1, 80, 0x7F}}},
    {4,
     {{1, 1, 0x17},
      {2, 5, 0x1F},
      {7, 10, 0x17},
      {12, 36, 0x1E},
      {38, 55, 0x1B},
      {57, 72, 0x17},
      {73, 77, 0x1F},
      {79, 79, 0x1C}},
     {{1, 1, 0x07},
      {2, 5, 0x0F},
      {7, 10, 0x07},
      {12, 36, 0x07},
      {38, 72, 0x07},
      {73, 77, 0x0F},
      {79, 79, 0x0F}}},
    {5, {{2, 5, 0x1F}, {7, 78, 0x1C}}, {{2, 5, 0x0F}, {7, 78, 0x0F}}},
    {7, {{2, 6, 0x1E}, {7, 9, 0x1F}, {10, 15, 0x1E}}, {{2, 6, 0x07}, {7, 9, 0x0F}, {10, 15, 0x07}}},
    {8, {{2, 3, 0x1E}, {7, 8, 0x1A}, {31, 32, 0x1A}}, {{2, 3, 0x07}, {7, 8, 0x0F}, {31, 32, 0x0F}}},
    {10, {{2, 2, 0x1F}, {3, 78, 0x1F}}, {{3, 78, 0x07}}},
    {25, {{2, 5, 0x74}, {6, 21, 0x75}, {22, 22, 0x78}}, {{2, 62, 0x70}}},
};

// The parameter is the value for ColourMode, so the same rows of text must come out in both modes
// while the expected runs change.
class Golden : public Overview, public ::testing::WithParamInterface<bool> {};

TEST_P(Golden, DrawsEveryPartFromTheFiles) {
  // Has to be set before Shown, as the attributes are chosen while the overview draws.
  screen::ColourMode = GetParam();
  const std::vector<std::string> rows = Shown();
  ASSERT_EQ(rows.size(), 25u);
  // The overview has closed and put back what was under it; the checks below read the live screen,
  // so the captured one has to return first.
  screen::RestoreScreenFrom(Attrs);
  EXPECT_TRUE(support::RowsAre(1, GoldenRows));
  for (const RowRuns& r : GoldenRuns)
    EXPECT_TRUE(support::RunsAre(r.Row, GetParam() ? r.Colour : r.Mono)) << "row " << r.Row;
}

INSTANTIATE_TEST_SUITE_P(ColourAndMonochrome, Golden, ::testing::Bool());

// Esc puts back every cell of the screen it was opened over.
TEST_F(Overview, EscPutsBackTheScreenUnder) {
  screen::SetColours(14, 2);
  // Rows 1 to 25 get the letters b to z and colours that cycle from 3 to 7, so a row put back in
  // the wrong place or with the wrong colour shows up.
  for (int row = 1; row <= 25; ++row)
    screen::WriteAt(1, row, 3 + row % 5, 2, std::string(80, static_cast<char>('a' + row % 26)));
  const screen::ScreenCopy before = Snapshot();
  // The row count proves that the overview was really up in between; without it an overview that
  // drew nothing would pass.
  ASSERT_EQ(Shown().size(), 25u);
  EXPECT_EQ(Snapshot(), before) << platform::test::ScreenText();
}

// The keys: Up and Down move the node bar (wrapping), Tab gives them to the
// timeline, whose lowest row then carries the bar; Enter opens what is under it.
struct KeyCase {
  const char* Name;
  std::vector<int> Keys;
  int BarRow;                // the node row with the bar, 0: none
  int TimelineBarRow;        // the timeline row with the bar, 0: none
  int OpenedNode;            // Enter opened this node's list, 0: none
  const char* OpenedCaller;  // Enter opened this caller's view, with the visit
  // The logoff is empty for a visit still going on, as with ZED.
  const char* VisitLogOn;
  const char* VisitLogOff;
};
// The node bar starts on row 3, and the three nodes fill rows 3 to 5, so Up wraps to 5. The ten
// timeline entries fill rows 10 to 19; six Ups from 19 reach the download on row 13. Its time,
// 08:20, lies inside AMY's visit, so Enter hands over 08:10 and 08:40.
const KeyCase KeyCases[] = {
    {"down", {screen::KeyDown}, 4, 0, 0, "", "", ""},
    {"up wraps", {screen::KeyUp}, 5, 0, 0, "", "", ""},
    {"tab", {'\t'}, 0, 19, 0, "", "", ""},
    {"tab twice", {'\t', '\t'}, 3, 0, 0, "", "", ""},
    {"enter on node 2", {screen::KeyDown, screen::KeyEnter}, 4, 0, 2, "", "", ""},
    {"enter on a missing node", {screen::KeyUp, screen::KeyEnter}, 5, 0, 0, "", "", ""},
    {"enter on the newest event", {'\t', screen::KeyEnter}, 0, 19, 0, "ZED", "11:40", ""},
    {"enter on a download",
     {'\t', screen::KeyUp, screen::KeyUp, screen::KeyUp, screen::KeyUp, screen::KeyUp,
      screen::KeyUp, screen::KeyEnter},
     0,
     13,
     0,
     "AMY",
     "08:10",
     "08:40"},
};

TEST_F(Overview, KeysMoveTheBarsAndEnterOpens) {
  for (const KeyCase& c : KeyCases) {
    SCOPED_TRACE(c.Name);
    int openedNode = 0;
    std::string openedCaller, visitDate, visitLogOn, visitLogOff;
    // The callbacks only record what they were given, so a case that opens nothing leaves 0 and
    // empty strings, which is what the table expects.
    overview::OverviewActions actions{
        [&](const overview::NodeRow& node) { openedNode = node.Number; },
        [&](const overview::NodeRow&, const overview::TimelineEntry& entry) {
          openedCaller = entry.Event.Caller;
          visitDate = entry.VisitDate;
          visitLogOn = entry.VisitLogOn;
          visitLogOff = entry.VisitLogOff;
        }};
    std::vector<int> keys = c.Keys;
    for (int key : keys) PushKey(key);
    screen::ScreenCopy seen{};
    platform::test::OnIdle([&] {
      // While keys are left the overview is still working through them, and a copy would show a
      // bar on its way.
      if (platform::test::KeysLeft() != 0) return;
      seen = Snapshot();
      PushKey(screen::KeyEsc);
    });
    overview::ShowOverview(actions);
    platform::test::OnIdle(nullptr);
    screen::RestoreScreenFrom(seen);
    // Both sides are truth values, so the bar must be on the expected row and absent from the
    // others, the empty row 6 included. 0x4F is the bar in colour; in monochrome it is 0x7F, so
    // this needs colour mode.
    for (int row = 3; row <= 6; ++row)
      EXPECT_EQ(platform::test::AttrAt(40, row) == 0x4F, row == c.BarRow) << "node row " << row;
    for (int row = 10; row <= 23; ++row)
      EXPECT_EQ(platform::test::AttrAt(40, row) == 0x4F, row == c.TimelineBarRow)
          << "timeline row " << row;
    EXPECT_EQ(openedNode, c.OpenedNode);
    EXPECT_EQ(openedCaller, c.OpenedCaller);
    EXPECT_EQ(visitLogOn, c.VisitLogOn);
    EXPECT_EQ(visitLogOff, c.VisitLogOff);
    // Both cases that open a caller fall on the fixture's today; in the others the date stays
    // empty.
    if (!openedCaller.empty()) {
      EXPECT_EQ(visitDate, "2026-06-01");
    }
  }
}

// A logon written while the screen is shown changes the node row with no key.
TEST_F(Overview, ALogonShowsWithoutAKey) {
  int turns = 0;
  std::string row4;
  platform::test::OnIdle([&] {
    // Turn 1 writes the logon and signals the change, turn 2 leaves the overview time to read and
    // redraw, and turn 3 takes the row.
    if (++turns == 1) {
      const std::string text =
          fixture::DosText({Stars(), "01-Jun-26 11:58  CY online at 2400 baud"});
      fixture::AppendFile(Root + "N2/SYSTEM.LOG", fixture::Bytes(text.begin(), text.end()));
      platform::test::SignalFileChanged(Root + "N2/SYSTEM.LOG");
    } else if (turns == 3) {
      row4 = platform::test::ScreenLines()[3];
      PushKey(screen::KeyEsc);
    }
  });
  overview::ShowOverview({});
  platform::test::OnIdle(nullptr);
  // CY replaces BOB, idle becomes on, and today's count goes from 1 to 2. The error mark stays,
  // since ERRORS.LOG is untouched.
  EXPECT_EQ(row4,
            "    2 on   CY                        at 2400 baud       since 11:58         2 ‼ ");
}

// A node whose files cannot be read has a row saying so; the others are shown.
struct DamageCase {
  const char* Name;
  // Gets node 2's directory with its closing slash and runs after the files are written. Row is
  // the start of screen row 4; the rest of that row is not compared.
  std::function<void(const std::string& dir)> Damage;
  const char* Row;
};

TEST_F(Overview, DamagedNodesHaveARowOfTheirOwn) {
  const DamageCase cases[] = {
      {"a directory for SYSTEM.LOG",
       [](const std::string& d) {
         // The file has to go first, because a directory cannot be created under a name already
         // taken.
         std::filesystem::remove(d + "SYSTEM.LOG");
         std::filesystem::create_directory(d + "SYSTEM.LOG");
       },
       "    2 ! SYSTEM.LOG is not a file"},
      {"a FIFO for SLCALLER.BBS",
       [](const std::string& d) {
         // An ordinary open of a FIFO for reading waits for a writer, and none comes here, so
         // reading it like a file would hang the test.
         std::filesystem::remove(d + "SLCALLER.BBS");
         ASSERT_EQ(mkfifo((d + "SLCALLER.BBS").c_str(), 0600), 0);
       },
       "    2 ! SLCALLER.BBS is not a file"},
      {"a caller list shorter than a record",
       [](const std::string& d) { fixture::WriteFile(d + "SLCALLER.BBS", std::string(40, 'x')); },
       "    2 ! SLCALLER.BBS damaged: no whole record"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The damage of one case must not reach the next, so the old tree is deleted while Root still
    // names it, and then a new one is built.
    TearDown();
    SetUp();
    c.Damage(Root + "N2/");
    const std::vector<std::string> rows = Shown();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[3].substr(0, std::string(c.Row).size()), c.Row);
    EXPECT_EQ(rows[2].substr(0, 14), "    1 on   ZED") << "the other nodes are shown";
  }
}

// Hundreds of nodes scroll under the bar, the arrows at the header's end
// saying which way more of them are.
TEST_F(Overview, ManyNodesScroll) {
  std::vector<std::string> lines;
  // Only N1 and N2 exist on disk, so nodes 3 to 300 show as missing directories.
  for (int node = 1; node <= 300; ++node) lines.push_back(Root + "N" + std::to_string(node));
  fixture::WriteFile(Root + "TOV.CFG", fixture::DosText(lines));
  struct Case {
    const char* Name;
    std::vector<int> Keys;
    const char* FirstRow;  // row 3
    const char* Arrows;    // columns 79 and 80 of row 2
  };
  // Four node rows fit, 3 to 6. With the bar on node 300 the first row shown is therefore 297, and
  // nothing is left below, so the down arrow goes.
  const Case cases[] = {
      {"at the top", {}, "    1 on   ZED", "↓ "},
      {"up wraps to the last", {screen::KeyUp}, "  297 ! Directory not found", "↑ "},
      {"a page down", {screen::KeyPgDn, screen::KeyDown}, "    3 ! Directory not found", "↑↓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> rows = Shown(c.Keys);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[2].substr(0, std::string(c.FirstRow).size()), c.FirstRow);
    // The arrows take several bytes each in the returned lines, so they are read by column from
    // the restored screen.
    screen::RestoreScreenFrom(Attrs);
    EXPECT_EQ(support::Text(2, 79, 80), c.Arrows);
  }
}

// A SYSTEM.LOG of 10 GB whose end holds today's calls, and nothing readable
// before them (a hole of zeros): its end alone is read, and the row is right.
TEST_F(Overview, AHugeLogIsReadFromItsEnd) {
  // The leading line break ends the run of zeros, so that the stars begin a line of their own.
  const std::string tail =
      "\r\n" + fixture::DosText({Stars(), "01-Jun-26 11:50  KIM online at 9600 baud"});
  const std::string log = Root + "N2/SYSTEM.LOG";
  // Cutting to 0 drops BOB's visits; growing the file again fills it with zeros, which take little
  // disk space where the file system supports holes. Leaving room for the tail makes the finished
  // file exactly 10 GiB, beyond what 32 bits can count.
  std::filesystem::resize_file(log, 0);
  std::filesystem::resize_file(log,
                               10LL * 1024 * 1024 * 1024 - static_cast<long long>(tail.size()));
  fixture::AppendFile(log, fixture::Bytes(tail.begin(), tail.end()));
  const std::vector<std::string> rows = Shown();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[3].substr(0, 14), "    2 on   KIM");
  // Offset 72 is column 73, since everything before it in this row is plain ASCII. The count is 1
  // because KIM's is the only logon left in the log.
  EXPECT_EQ(rows[3].substr(72, 5), "    1") << rows[3];
}

}  // namespace

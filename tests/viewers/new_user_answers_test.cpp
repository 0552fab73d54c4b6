// The new-user answers viewer in its two modes: the header, the block marker,
// the "---" line, the window, its keys, printing and messages.
#include "viewers/new_user_answers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"
#include "viewer_fixture.hpp"
#include "viewers/viewers.hpp"

namespace {

using namespace viewers;
using viewers_test::AttrsAre;
using viewers_test::PrintedLines;
using viewers_test::RunWithShots;
using viewers_test::Shot;
using viewers_test::ShowsRows;

// Calls IsAnswersHeader directly, with no file or screen. Mode 1 wants "**" at the very start of
// the line and the name somewhere in it. Mode 2 wants only the name, and cuts the marker from the
// text before its first occurrence: "User name : Night Owl" gives "User name : ", and a name in
// column one gives an empty marker.
TEST(AnswersHeader, TheTwoModesAndTheMarker) {
  struct Case {
    int Mode;
    const char* Line;
    const char* Name;
    bool Header;
    // Mode 1 and a failed search both leave the marker as it was passed in, which is why those
    // cases expect "**" again.
    const char* Marker;  // after the call, starting from "**"
  };
  const Case cases[] = {
      {1, "** Night Owl answered", "Night Owl", true, "**"},
      {1, "   Night Owl was here", "Night Owl", false, "**"},
      {1, "**Night Owl", "Night Owl", true, "**"},
      {1, "* Night Owl", "Night Owl", false, "**"},
      {1, "** night owl", "Night Owl", false, "**"},
      {1, "** Night Owlet", "Night Owl", true, "**"},  // a plain substring search
      {2, "User name : Night Owl", "Night Owl", true, "User name : "},
      {2, "** Night Owl answered", "Night Owl", true, "** "},
      {2, "Night Owl said so", "Night Owl", true, ""},
      {2, "Night Owl and Night Owl", "Night Owl", true, ""},
      {2, "Someone else", "Night Owl", false, "**"},
      {1, "** anything", "", false, "**"},  // an empty name is found nowhere
      {2, "anything", "", false, "**"},
  };
  for (const Case& c : cases) {
    // Set afresh for each case, because a mode 2 match overwrites it and the next case would
    // otherwise start from the wrong marker.
    std::string marker = "**";
    EXPECT_EQ(IsAnswersHeader(c.Mode, c.Line, c.Name, marker), c.Header)
        << "mode " << c.Mode << " \"" << c.Line << "\"";
    EXPECT_EQ(marker, c.Marker) << "mode " << c.Mode << " \"" << c.Line << "\"";
  }
}

// Base of the tests that run the whole viewer. It fixes the time, so that the heading of a
// printout can be compared as exact text.
class AnswersViewer : public viewers_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // Header() spells out this same date and time; change the two together.
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    screen::ClockMinute = 30;
  }
  // The viewer does not run here: the returned function starts it when RunWithShots or ExitCodeOf
  // calls it. The name is captured by value because a reference to the default argument would
  // dangle by then.
  static std::function<void()> View(int mode, const std::string& name = "Night Owl") {
    return [mode, name] { ViewNewUserAnswers(mode, name); };
  }
  // The first line of each printout, with the full path of the file, so it depends on the test's
  // own Root.
  std::string Header() const {
    return "+++ TOV v1.20 + " + Root + "/NEWUSER.ASW + 12-24-91 14:30 +++";
  }
};

// One answers file and what the viewer should make of it for one caller and mode. Shown holds full
// lines, including the "---" that the viewer puts after the header and that is not in the file.
struct BlockCase {
  const char* Name;
  int Mode;
  std::string Caller;
  std::vector<std::string> File;
  std::vector<std::string> Shown;  // as Alt-A prints them; empty: not found
};

class AnswersBlocks : public AnswersViewer, public ::testing::WithParamInterface<BlockCase> {};

// Checks one block through both outputs: the printout gives the lines in full, the screen shows
// the first 14 of them cut to the window.
TEST_P(AnswersBlocks, ShowAndPrintTheCallersBlock) {
  const BlockCase& c = GetParam();
  WriteLines("NEWUSER.ASW", c.File);
  // A shot is taken before each group of keys is sent, so the single shot shows the window as it
  // opened, before Alt-A and Esc.
  std::vector<Shot> shots =
      RunWithShots(View(c.Mode, c.Caller), {{screen::KeyAltA, screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  // Without a block the message stands where the first line would be, and Alt-A must send nothing
  // to the printer.
  if (c.Shown.empty()) {
    EXPECT_EQ(shots[0].Text(5, 5, 28), "User not in NEWUSER.ASW!") << shots[0].Dump();
    EXPECT_TRUE(platform::test::PrinterBytes().empty());
    return;
  }
  std::vector<std::string> printed = PrintedLines();
  // Guards the iterators below: a printout has the heading, an empty line, the block and a closing
  // empty line. With exactly 3 lines the range from begin + 2 to end - 1 is empty; with fewer it
  // would be invalid.
  ASSERT_GE(printed.size(), 3u);
  EXPECT_EQ(printed.front(), Header());
  EXPECT_EQ(std::vector<std::string>(printed.begin() + 2, printed.end() - 1), c.Shown);
  // The window shows the same lines, from its first row on, and blanks below them.
  for (std::size_t i = 0; i < 14; ++i) {
    // The window is 70 columns wide, so the line of 255 characters is expected whole in print but
    // as 70 characters here.
    std::string line = i < c.Shown.size() ? c.Shown[i].substr(0, 70) : "";
    EXPECT_EQ(shots[0].Text(5 + static_cast<int>(i), 5, 74),
              line + std::string(70 - line.size(), ' '))
        << "row " << i + 1;
  }
}

// Both header styles in one file, with "Night Owlet" after "Night Owl" so that a substring match
// has a wrong block to fall into. The tests pick lines by index: 2 to 4 are the caller's block and
// 7 onwards the older layout, so a line added in between shifts their expectations.
const std::vector<std::string> TwoLayouts = {
    "** Early Bird        answered 20-Dec-91",
    "   Q1 Where did you hear about us?  At the harbour.",
    "** Night Owl         answered 24-Dec-91",
    "   Q1 Where did you hear about us?  From a friend.",
    "   Q2 What computer do you use?     An XT.",
    "** Night Owlet       answered 26-Dec-91",
    "   Q1 Where did you hear about us?  From my father.",
    "User name : Night Owl",
    "  Q1 Old question  Old answer",
    "User name : Early Bird",
    "  Q1 Old question  Another answer",
};

// The block ends at the first line that starts with the marker, and the inserted "---" is tested
// like the others. With "Night Owl answered" in mode 2 the marker is empty, every line starts with
// it, and "---" already ends the block; "-Night Owl" gives "-" with the same result. The line that
// ends the block is left out unless nothing follows it in the file: "** Next" as the last line is
// shown, and so is "---" after a header that is the last line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswersBlocks,
    ::testing::Values(BlockCase{"mode 1 ends at the next header",
                                1,
                                "Night Owl",
                                TwoLayouts,
                                {TwoLayouts[2], "---", TwoLayouts[3], TwoLayouts[4]}},
                      BlockCase{"mode 2 takes the first line with the name and ends at its marker",
                                2,
                                "Night Owl",
                                TwoLayouts,
                                {TwoLayouts[2], "---", TwoLayouts[3], TwoLayouts[4]}},
                      BlockCase{"mode 2 in the older layout",
                                2,
                                "Night Owl",
                                std::vector<std::string>(TwoLayouts.begin() + 7, TwoLayouts.end()),
                                {"User name : Night Owl", "---", "  Q1 Old question  Old answer"}},
                      BlockCase{"mode 1 passes over lines that do not start with **",
                                1,
                                "Night Owl",
                                {"   Night Owl told me about it", "** Night Owl answered", "   a",
                                 "** Other", "   c"},
                                {"** Night Owl answered", "---", "   a"}},
                      BlockCase{"mode 2 takes such a line",
                                2,
                                "Night Owl",
                                {"Ref: Night Owl told me about it", "   b", "** Night Owl answered",
                                 "   a", "Ref: Other", "   c"},
                                {"Ref: Night Owl told me about it", "---", "   b",
                                 "** Night Owl answered", "   a"}},
                      BlockCase{"a name inside another name matches the block that comes first",
                                1,
                                "Night",
                                TwoLayouts,
                                {TwoLayouts[2], "---", TwoLayouts[3], TwoLayouts[4]}},
                      BlockCase{
                          "the name is compared with its case", 1, "night owl", TwoLayouts, {}},
                      BlockCase{"mode 2 with the name at the line's start shows the header alone",
                                2,
                                "Night Owl",
                                {"Night Owl answered", "   a", "   b"},
                                {"Night Owl answered"}},
                      BlockCase{"and with the header as the file's last line the --- as well",
                                2,
                                "Night Owl",
                                {"   x", "Night Owl answered"},
                                {"Night Owl answered", "---"}},
                      BlockCase{"a marker that --- starts with ends the block at once",
                                2,
                                "Night Owl",
                                {"-Night Owl", "   a"},
                                {"-Night Owl"}},
                      BlockCase{"a block that reaches the end of the file shows its last line",
                                1,
                                "Night Owl",
                                {"** Night Owl", "   a", "   b"},
                                {"** Night Owl", "---", "   a", "   b"}},
                      BlockCase{"a header as the file's last line",
                                1,
                                "Night Owl",
                                {"** Early Bird", "   a", "** Night Owl"},
                                {"** Night Owl", "---"}},
                      BlockCase{"any line that starts with the marker ends the block",
                                1,
                                "Night Owl",
                                {"** Night Owl", "   a", "**", "   b"},
                                {"** Night Owl", "---", "   a"}},
                      BlockCase{"a closing header that is the file's last line is shown",
                                1,
                                "Night Owl",
                                {"** Night Owl", "   a", "** Next"},
                                {"** Night Owl", "---", "   a", "** Next"}},
                      BlockCase{"an empty line in the block is kept",
                                1,
                                "Night Owl",
                                {"** Night Owl", "", "   a", "** x", "   c"},
                                {"** Night Owl", "---", "", "   a"}},
                      BlockCase{"lines are cut at 255 characters",
                                1,
                                "Night Owl",
                                {"** Night Owl", std::string(300, 'a'), "** x", "   c"},
                                {"** Night Owl", "---", std::string(255, 'a')}},
                      BlockCase{"no block for the caller", 1, "Nobody", TwoLayouts, {}},
                      BlockCase{"an empty file", 2, "Night Owl", {}, {}},
                      BlockCase{"an empty name", 2, "", TwoLayouts, {}}),
    viewers_test::CaseName());

const std::string Blank80(80, ' ');
// The width is counted in columns, not bytes: 2 + 1 + 74 + 1 + 2 = 80. The border characters take
// several bytes each in UTF-8, so size() of this string is larger.
const std::string EmptyRow = "  │" + std::string(74, ' ') + "│  ";

// Text starts in column 5 and is filled to 70 columns. It must be plain ASCII of at most 70
// characters: for a longer one the unsigned subtraction wraps and the string constructor throws.
std::string Row(const std::string& text) {
  return "  │ " + text + std::string(70 - text.size(), ' ') + "   │  ";
}

TEST_F(AnswersViewer, GoldenScreenInColour) {
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots = RunWithShots(View(1), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& shot = shots[0];
  EXPECT_TRUE(ShowsRows(
      shot, 1,
      {Blank80, Blank80, "  ┌──────┤ New User Answers ├" + viewers_test::Repeat("─", 48) + "┐  ",
       EmptyRow, Row(TwoLayouts[2]), Row("---"), Row(TwoLayouts[3]), Row(TwoLayouts[4])}));
  for (int row = 9; row <= 19; ++row) EXPECT_TRUE(ShowsRows(shot, row, {EmptyRow}));
  EXPECT_TRUE(ShowsRows(
      shot, 20,
      {"  └" + viewers_test::Repeat("─", 74) + "┘  ", Blank80, Blank80, Blank80, Blank80}));
  // The top edge is checked in three pieces because the title, columns 11 to 28, has its own
  // colour between two stretches of frame.
  EXPECT_TRUE(AttrsAre(shot, 3, 3, 10, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 3, 11, 28, 0x10));
  EXPECT_TRUE(AttrsAre(shot, 3, 29, 78, 0x1F));
  for (int row = 4; row <= 20; ++row) EXPECT_TRUE(AttrsAre(shot, row, 3, 78, 0x1F));
  // The shadow lies one row below the frame and two columns to its right, so it runs from column 5
  // to 80.
  EXPECT_TRUE(AttrsAre(shot, 21, 5, 80, 0x08));
  // Taken after the viewer has returned: the screen must be as blank as before it opened.
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
}

TEST_F(AnswersViewer, MonochromeUsesTheIntensityOfTheTitle) {
  // Replaces the colour console made in SetUp, so ClockMinute is set once more after it.
  support::FreshConsole(false);
  screen::ClockMinute = 30;
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots = RunWithShots(View(1), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 43), TwoLayouts[2]);
  EXPECT_TRUE(AttrsAre(shots[0], 3, 3, 28, 0x07));
  // Columns 61 to 74 of the top edge are bright like the text rows, while the edge up to column 28
  // has normal intensity.
  EXPECT_TRUE(AttrsAre(shots[0], 3, 61, 74, 0x0F));
  for (int row = 5; row <= 18; ++row) EXPECT_TRUE(AttrsAre(shots[0], row, 5, 74, 0x0F));
}

// No file is written, so the viewer draws its frame and puts the message in row 5, where the first
// line would stand.
TEST_F(AnswersViewer, AMissingFileIsToldInsideTheFrame) {
  std::vector<Shot> shots = RunWithShots(View(1), {{'?', screen::KeyEnter}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 3, 28), "│ NEWUSER.ASW not found!  ");
  EXPECT_TRUE(AttrsAre(shots[0], 5, 5, 26, 0x9F));  // white on blue, blinking
  EXPECT_EQ(shots[0].Text(3, 29, 78), "├" + viewers_test::Repeat("─", 48) + "┐");
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
}

// Here the file exists but the name is in none of its lines. The message must come with the top
// edge already complete, up to the corner in column 78.
TEST_F(AnswersViewer, NoBlockIsToldAfterTheTopEdgeIsMended) {
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots = RunWithShots(View(1, "Nobody"), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(3, 29, 80), "├" + viewers_test::Repeat("─", 48) + "┐  ");
  EXPECT_TRUE(AttrsAre(shots[0], 3, 61, 74, 0x1F));
  EXPECT_EQ(shots[0].Text(5, 5, 28), "User not in NEWUSER.ASW!");
  EXPECT_TRUE(AttrsAre(shots[0], 5, 5, 28, 0x9F));
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
}

// The shots are the window, the help box over it, and the window again after Enter.
TEST_F(AnswersViewer, HelpBox) {
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots = RunWithShots(View(2), {{'?'}, {screen::KeyEnter}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  const Shot& help = shots[1];
  // The caller passes the width in columns, since size() counts bytes. The arrow line has 26
  // columns but 34 bytes, each arrow taking three, so size() would give 11 blanks instead of 19
  // and pull in the right border.
  auto textRow = [](const std::string& text, std::size_t glyphs) {
    return "│ " + text + std::string(45 - glyphs, ' ') + "│";
  };
  EXPECT_EQ(help.Text(13, 17, 64), "┌" + viewers_test::Repeat("─", 46) + "┐");
  EXPECT_EQ(help.Text(14, 17, 64), textRow("", 0));
  const char* texts[] = {"Alt-A -- Print the whole new user answers",
                         "Alt-N -- Send form feed to printer",
                         "Alt-P -- Print this page of new user answers",
                         "Alt-U -- Add name to \"users to update\" list"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(help.Text(15 + i, 17, 64), textRow(texts[i], std::string(texts[i]).size()));
  EXPECT_EQ(help.Text(19, 17, 64), textRow("", 0));
  EXPECT_EQ(help.Text(20, 17, 64), textRow("Keys to scroll new user answers window:", 39));
  EXPECT_EQ(help.Text(21, 17, 64), textRow("↑ ↓ ← → Home End PgUp PgDn", 26));
  EXPECT_EQ(help.Text(22, 17, 64), textRow("/ n N -- Search, next and previous", 34));
  EXPECT_EQ(help.Text(23, 17, 64), "└" + viewers_test::Repeat("─", 46) + "┘");
  EXPECT_TRUE(AttrsAre(help, 22, 19, 52, 0x1B));
  EXPECT_TRUE(AttrsAre(help, 13, 17, 64, 0x19));
  EXPECT_TRUE(AttrsAre(help, 17, 19, 62, 0x1B));
  EXPECT_TRUE(AttrsAre(help, 24, 19, 66, 0x08));
  // Compares the whole screen memory, so text and colours under the box and its shadow must both
  // come back.
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
}

// A block longer than the window and with one line wider than it, so that both directions can be
// scrolled to their limits.
class AnswersScrolling : public AnswersViewer {
 protected:
  void SetUp() override {
    AnswersViewer::SetUp();
    std::vector<std::string> file = {"** Night Owl answered"};
    for (int i = 1; i <= 20; ++i) file.push_back("   answer " + std::to_string(i));
    file.push_back(std::string(96, '.') + "LAST");  // L = 100: RightBound 31
    file.push_back("** Next");
    // A line has to follow "** Next": as the last line of the file that header would count as part
    // of the block and be drawn.
    file.push_back("   the next caller's answer");
    WriteLines("NEWUSER.ASW", file);
  }
};

// Each shot shows the effect of the key groups before it, so row(1, ...) is the state after the
// first PgDn. Answer n stands at position n + 2. PgUp and PgDn move by 7 lines, Left and Right by
// 5 columns.
TEST_F(AnswersScrolling, PagesOfSevenTheEndsAndTheColumns) {
  using namespace screen;
  std::vector<Shot> shots =
      RunWithShots(View(1), {{KeyPgDn},
                             {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn},
                             {KeyPgUp, KeyUp},
                             {KeyEnd},
                             {KeyPgUp},
                             {KeyLeft},
                             {KeyHome, KeyRight},
                             {KeyRight, KeyRight, KeyRight, KeyRight, KeyRight, KeyRight},
                             {KeyEsc}});
  ASSERT_EQ(shots.size(), 9u);
  auto row = [&](std::size_t i, int screenRow) { return shots[i].Text(screenRow, 5, 74); };
  auto padded = [](const std::string& text) { return text + std::string(70 - text.size(), ' '); };
  // Positions: header 1, "---" 2, answers 3-22, the long line 23, "** Next" 24 at the limit.
  EXPECT_EQ(row(1, 5), padded("   answer 6"));   // PgDn: position 8
  // From 8 the four PgDn go to 15 and 22, then would reach 29 but are held at 24, the closing
  // header, which is never drawn.
  EXPECT_EQ(row(2, 5), padded(""));              // the last node on top, not drawn
  EXPECT_EQ(row(3, 5), padded("   answer 14"));  // 24 - 7 - 1 = 16
  EXPECT_EQ(row(4, 5), padded(""));              // End
  // End set the column to L - 69 = 31: the long line's end fills the row.
  EXPECT_EQ(row(5, 11), std::string(66, '.') + "LAST");
  // Position 17 is on top after PgUp, so row 11 still shows the long line at 23. From column 26
  // the window covers characters 26 to 95, just short of "LAST".
  EXPECT_EQ(row(6, 11), std::string(70, '.'));       // Left: column 26
  EXPECT_EQ(row(7, 5), padded("ght Owl answered"));  // Home, Right: column 6
  EXPECT_EQ(row(7, 7), padded("swer 1"));
  // Six steps of 5 from column 6 would give 36; the column stays at 31, past the end of the
  // 21-character header.
  EXPECT_EQ(row(8, 5), padded(""));  // column 31: the bound holds
  EXPECT_EQ(row(8, 7), padded(""));
}

// The longest line of the block has 50 characters, so L - 69 is negative and the column must stay
// at 1. Home comes after End to bring the header back to the top row.
TEST_F(AnswersViewer, NothingWiderThanTheWindowKeepsTheFirstColumn) {
  using namespace screen;
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots =
      RunWithShots(View(1), {{KeyRight, KeyEnd, KeyLeft, KeyHome, KeyRight}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Text(5, 5, 43), TwoLayouts[2]);
}

// The Down key makes the page differ from the whole: Alt-P prints from "---" on, while Alt-A
// starts at the header regardless of the scrolling.
TEST_F(AnswersViewer, PrintsThePageTheWholeAndAFormFeedAndTogglesTheList) {
  using namespace screen;
  WriteLines("NEWUSER.ASW", TwoLayouts);
  std::vector<Shot> shots =
      RunWithShots(View(1), {{KeyDown, KeyAltP, KeyAltA, KeyAltN}, {KeyAltU}, {'y'}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 4u);
  const std::string head = Header() + "\r\n\r\n";
  // Both printouts carry their own heading and end with an empty line; the form feed comes only
  // from Alt-N, as the last byte.
  EXPECT_EQ(platform::test::PrinterBytes(), head + "---\r\n" + TwoLayouts[3] + "\r\n" +
                                                TwoLayouts[4] + "\r\n\r\n" + head + TwoLayouts[2] +
                                                "\r\n---\r\n" + TwoLayouts[3] + "\r\n" +
                                                TwoLayouts[4] + "\r\n\r\n\f");
  EXPECT_NE(shots[2].Dump().find("Add user to MOX.SEC? (y/N)"), std::string::npos);
  // The name is stored in capitals, although the viewer was called with "Night Owl".
  EXPECT_EQ(fixture::ReadText(Path("MOX.SEC")), "NIGHT OWL\r\n");
  // Compared with the shot before Alt-U, not the first one, because Down had already scrolled the
  // window.
  EXPECT_EQ(shots[3].Memory, shots[1].Memory);
}

// The first Esc closes only the message. Down must still scroll afterwards, and the second Esc
// ends the viewer.
TEST_F(AnswersViewer, AFailingPrinterIsToldAndTheViewerGoesOn) {
  using namespace screen;
  WriteLines("NEWUSER.ASW", TwoLayouts);
  platform::test::FailPrinter("the print command failed (exit code 1)");
  std::vector<Shot> shots = RunWithShots(View(1), {{KeyAltA}, {KeyEsc}, {KeyDown}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_NE(shots[1].Text(12).find("Printer not ready: the print command failed (exit code 1)"),
            std::string::npos)
      << shots[1].Dump();
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
  EXPECT_EQ(shots[3].Text(5, 5, 7), "---");
}

// Checks that neither scrolling nor printing loses lines in a long block. Answer n is at position
// n + 2, so 1996 shows answer 1994, and row 12 is blank because the closing header is not drawn.
TEST_F(AnswersViewer, ABlockOfThousandsOfLines) {
  using namespace screen;
  std::vector<std::string> file = {"** Night Owl"};
  for (int i = 1; i <= 2000; ++i) file.push_back("answer " + std::to_string(i));
  file.push_back("** Next");
  file.push_back("   the next caller's answer");
  WriteLines("NEWUSER.ASW", file);
  std::vector<Shot> shots = RunWithShots(View(1), {{KeyEnd, KeyPgUp}, {KeyAltA, KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  // Position 2003 ("** Next") is the last node; PgUp brings position 1996 to the top.
  EXPECT_EQ(shots[1].Text(5, 5, 15), "answer 1994");
  EXPECT_EQ(shots[1].Text(11, 5, 15), "answer 2000");
  EXPECT_EQ(shots[1].Text(12, 5, 15), std::string(11, ' '));
  std::vector<std::string> printed = PrintedLines();
  // 2002 lines are the header, "---" and 2000 answers; the other 3 are the heading and the empty
  // lines before and after the block. Answer n is therefore printed[n + 3].
  ASSERT_EQ(printed.size(), 2002u + 3);
  EXPECT_EQ(printed[3], "---");
  EXPECT_EQ(printed[2003], "answer 2000");
}

// On Linux /proc/self/mem can be opened, but a read from its start fails, as nothing is mapped at
// address zero. That gives a file which is found and then breaks during reading, unlike the
// missing file above.
TEST_F(AnswersViewer, AReadThatFailsIsARunTimeError) {
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", Path("NEWUSER.ASW"), error);
  if (error) GTEST_SKIP() << "no symbolic link: " << error.message();
  // Called for its effect on FileFound, which the next line reads; where the link cannot be opened
  // the test is skipped, since it would only repeat the missing-file case.
  screen::FileExists(Path("NEWUSER.ASW"));
  if (!screen::FileFound) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  // The viewer must end the program with code 100 here instead of showing a message and returning.
  EXPECT_EQ(support::ExitCodeOf(View(2)), 100);
}

}  // namespace

// The three viewers through their one loop: the pager keys, the position note,
// the filter, following the file and following until a match, the box of the
// keys as in less, and the clock after a box. One table of the viewers; each
// behaviour is one test over all of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "viewer_fixture.hpp"
#include "viewers/search.hpp"
#include "viewers/viewers.hpp"

namespace {

using platform::test::PushKey;
using platform::test::PushKeys;
using viewers_test::AttrsAre;
using viewers_test::PrintedLines;
using viewers_test::Shot;

// "Entry 07": the body lines of every viewer's file.
std::string Entry(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Entry %02d", n);
  return text;
}

// What differs between the viewers in these tests.
struct ViewerCase {
  const char* Name;
  const char* File;
  std::vector<std::string> (*Before)();          // the file's lines before the block's body
  std::string (*Line)(const std::string& text);  // a body line as the file holds it
  void (*Open)();
  int LinesBefore;              // list lines in front of Entry 01
  int FirstColumn, LastColumn;  // of the window's text on the screen
  std::uint8_t Text;            // the attribute of a body line's text
  bool ClockRuns;
};

void PrintTo(const ViewerCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<std::string> VisitBefore() {
  return {std::string(60, '*'), "24-Dec-91 14:21  Night Owl online at 2400 baud"};
}
std::string VisitLine(const std::string& text) {
  return "24-Dec-91 14:25  " + text;
}
std::vector<std::string> AnswersBefore() {
  return {"** Someone Else", "  Q1 Where from?  Far away", "** Night Owl"};
}
std::vector<std::string> NothingBefore() {
  return {};
}
std::string AsItIs(const std::string& text) {
  return text;
}

const ViewerCase Viewers[] = {
    {"SystemLog", "SYSTEM.LOG", VisitBefore, VisitLine,
     [] { viewers::ViewSystemLog("12-24-91", "14:22", "14:50", "Night Owl"); }, 1, 5, 76, 0x1E,
     true},
    {"Answers", "NEWUSER.ASW", AnswersBefore, AsItIs,
     [] { viewers::ViewNewUserAnswers(1, "Night Owl"); }, 2, 5, 74, 0x1F, true},
    {"ErrorLog", "ERRORS.LOG", NothingBefore, AsItIs, [] { viewers::ViewErrorLog(); }, 0, 20, 59,
     0x6E, false},
};

class ViewerLoop : public viewers_test::ViewerTest,
                   public ::testing::WithParamInterface<ViewerCase> {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    screen::ClockMinute = 30;
    viewers::LastSearchText.clear();
    viewers::SearchHistory.clear();
  }
  // The file with Entry 01 to Entry `count` and then the extra lines.
  void Write(int count, const std::vector<std::string>& extra = {}) const {
    const ViewerCase& c = GetParam();
    std::vector<std::string> lines = c.Before();
    for (int i = 1; i <= count; ++i) lines.push_back(c.Line(Entry(i)));
    for (const std::string& line : extra) lines.push_back(c.Line(line));
    fixture::WriteFile(Path(c.File), fixture::DosText(lines));
  }
  void Changed() const { platform::test::SignalFileChanged(GetParam().File); }

  std::vector<Shot> Run(std::vector<std::function<void()>> steps) const {
    return viewers_test::RunSteps(GetParam().Open, std::move(steps));
  }
  static std::function<void()> Keys(std::vector<int> keys) {
    return [keys] { PushKeys(keys); };
  }
  static std::vector<int> Typed(const std::string& text, int first) {
    std::vector<int> keys = {first};
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(screen::KeyEnter);
    return keys;
  }

  // The window's text on a screen row (1 to 14), blanks at the end cut.
  std::string RowText(const Shot& shot, int row) const {
    std::string text = shot.Text(4 + row, GetParam().FirstColumn, GetParam().LastColumn);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  // The entry a window row shows; 0 for none.
  int EntryIn(const Shot& shot, int row) const {
    const std::string text = RowText(shot, row);
    const std::size_t at = text.find("Entry ");
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + 6, 2));
  }
  // The entries the window shows, top to bottom (0 for rows without one).
  std::vector<int> Entries(const Shot& shot) const {
    std::vector<int> entries;
    for (int row = 1; row <= 14; ++row) entries.push_back(EntryIn(shot, row));
    return entries;
  }
  static std::string Status(const Shot& shot) {
    std::string text = shot.Text(25, 2, 57);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

std::vector<int> Span(int first, int last) {
  std::vector<int> entries;
  for (int i = first; i <= last; ++i) entries.push_back(i);
  entries.resize(14, 0);
  return entries;
}

TEST_P(ViewerLoop, PagerKeysMoveByWindowsAndQCloses) {
  Write(40);
  const int before = GetParam().LinesBefore;
  // g: the first line; Space: a window on; b: back; G: the last full page;
  // Space there stays; q closes as Esc does.
  std::vector<Shot> shots = Run({Keys({'g'}), Keys({screen::KeySpace}), Keys({'b'}), Keys({'G'}),
                                 Keys({screen::KeySpace}), Keys({'q'})});
  ASSERT_EQ(shots.size(), 5u) << "q did not close the viewer";
  EXPECT_EQ(EntryIn(shots[0], before + 1), 1) << shots[0].Dump();
  EXPECT_EQ(EntryIn(shots[1], 1), 15 - before) << shots[1].Dump();
  EXPECT_EQ(Entries(shots[2]), Entries(shots[0]));
  EXPECT_EQ(Entries(shots[3]), Span(27, 40)) << shots[3].Dump();
  EXPECT_EQ(Entries(shots[4]), Span(27, 40));
}

TEST_P(ViewerLoop, EqualsTellsThePositionUntilTheNextKey) {
  Write(40);
  const int total = 40 + GetParam().LinesBefore;
  std::vector<Shot> shots = Run({Keys({'G', '='}), Keys({screen::KeyUp})});
  ASSERT_EQ(shots.size(), 2u);
  const std::string last = std::to_string(total);
  EXPECT_EQ(Status(shots[0]),
            " Lines " + std::to_string(total - 13) + "-" + last + " of " + last + " (100%)");
  EXPECT_EQ(Status(shots[1]), "");
}

TEST_P(ViewerLoop, TheFilterShowsTheMatchingLinesPrintsThemAndGoesWithAnEmptyText) {
  Write(40);
  const int lines = 40 + GetParam().LinesBefore;
  std::vector<Shot> shots = Run({Keys({screen::KeyHome}), Keys(Typed("entry 1", '&')),
                                 Keys({screen::KeyAltA}), Keys(Typed("", '&'))});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(Entries(shots[1]), Span(10, 19)) << shots[1].Dump();
  EXPECT_EQ(Status(shots[1]), " Filter \"entry 1\": 10 of " + std::to_string(lines) + " lines");
  const std::vector<std::string> printed = PrintedLines();
  ASSERT_EQ(printed.size(), 13u);  // the header, a blank line, the ten, a blank line
  EXPECT_NE(printed[2].find("Entry 10"), std::string::npos) << printed[2];
  EXPECT_NE(printed[11].find("Entry 19"), std::string::npos) << printed[11];
  // An empty text shows every line again, the window from the filter's top line.
  EXPECT_EQ(EntryIn(shots[3], 1), 10) << shots[3].Dump();
  EXPECT_EQ(Status(shots[3]), "");
  EXPECT_EQ(shots[3].Text(25, 1, 57), shots[0].Text(25, 1, 57));
}

TEST_P(ViewerLoop, FFollowsTheLinesTheBbsAppends) {
  Write(20);
  std::vector<Shot> shots = Run({Keys({screen::KeyHome}), Keys({'F'}),
                                 [&] {
                                   Write(23);
                                   Changed();
                                 },
                                 Keys({screen::KeyDown})});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(Status(shots[1]), " Following the end of the file (any key stops)");
  const std::vector<int> shown = Entries(shots[2]);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 23), shown.end()) << shots[2].Dump();
  EXPECT_EQ(Status(shots[3]), "");
}

TEST_P(ViewerLoop, EscFFollowsUntilANewLineHoldsTheTextThenRingsAndMarksIt) {
  Write(20);
  viewers::LastSearchText = "NEEDLE";
  std::vector<Shot> shots = Run({Keys({screen::KeyAltF}),
                                 [&] {
                                   Write(21);
                                   Changed();
                                 },
                                 [&] {
                                   Write(22, {"Entry 23 a needle here", Entry(24)});
                                   Changed();
                                 }});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(Status(shots[0]), " Following until a line holds: NEEDLE");
  EXPECT_EQ(Status(shots[1]), " Following until a line holds: NEEDLE");
  EXPECT_EQ(platform::test::Bells(), 1);
  EXPECT_EQ(Status(shots[2]), " Found: NEEDLE");
  int row = 1;
  while (row <= 14 && EntryIn(shots[2], row) != 23) ++row;
  ASSERT_LE(row, 14) << shots[2].Dump();
  int column = GetParam().FirstColumn;
  while (column < 75 && shots[2].Text(4 + row, column, column + 5) != "needle") ++column;
  const std::uint8_t mark = viewers::ReverseAttribute(GetParam().Text);
  EXPECT_TRUE(AttrsAre(shots[2], 4 + row, column, column + 5, mark));
  EXPECT_TRUE(AttrsAre(shots[2], 4 + row, column + 6, column + 6, GetParam().Text));
}

TEST_P(ViewerLoop, EscFWithoutASearchTextSaysSoAndFollowsNothing) {
  Write(20);
  std::vector<Shot> shots = Run({Keys({screen::KeyAltF}), [&] {
                                   Write(30, {"needle"});
                                   Changed();
                                 }});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(Status(shots[0]), " Esc F waits for the search text: / asks for one first");
  EXPECT_EQ(platform::test::Bells(), 0);
}

TEST_P(ViewerLoop, HShowsTheKeysAsInLessFromTheSameTable) {
  Write(5);
  std::vector<Shot> shots = Run({Keys({'h'}), Keys({'x'})});
  ASSERT_EQ(shots.size(), 2u);
  const Shot& box = shots[0];
  const int left = GetParam().Name == std::string("ErrorLog") ? 22 : 19;
  auto at = [&](int row, const std::string& text) {
    return box.Text(row, left, left + static_cast<int>(text.size()) - 1) == text;
  };
  EXPECT_TRUE(at(15, "F -- Follow the end of the file")) << box.Dump();
  EXPECT_TRUE(at(16, "Esc F -- Follow until a line matches"));
  EXPECT_TRUE(at(17, "& -- Show only the lines with a text"));
  EXPECT_TRUE(at(18, "= -- Where the window is in the lines"));
  EXPECT_TRUE(at(20, "q -- Close the window, as Esc does"));
  EXPECT_TRUE(at(21, "g G -- First line, last full page"));
  EXPECT_TRUE(at(22, "Space b -- Page down, page up"));
  EXPECT_EQ(box.Char(left - 2, 13), 0xDA);
  EXPECT_EQ(box.Char(left - 2, 23), 0xC0);
}

TEST_P(ViewerLoop, TheClockShowsTheTimeItIsOnceABoxCloses) {
  if (!GetParam().ClockRuns) GTEST_SKIP() << "the clock stands still in this viewer";
  Write(5);
  // The minute turns while a box waits, and the box's wait draws it.
  std::vector<Shot> shots =
      Run({Keys({'?'}), [] { platform::test::Clock().Minute = 31; }, Keys({'x'}), Keys({'h'}),
           [] { platform::test::Clock().Minute = 32; }, Keys({'x'})});
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[1].Text(25, 74, 78), "14:31");
  EXPECT_EQ(shots[2].Text(25, 74, 78), "14:31") << "the box took the old clock back with it";
  EXPECT_EQ(shots[5].Text(25, 74, 78), "14:32");
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerLoop, ::testing::ValuesIn(Viewers),
                         viewers_test::CaseName());

}  // namespace

// Search in the viewers: the text found in a list (case folding, the two ends,
// wrapping both ways, a visit line across its cut), checked against a plain
// search of its own on random lines; then the question on the status line, the
// marked match, the moved window, the notes and the not-found box on screen.
#include "viewers/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/console_hooks.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"
#include "viewer_fixture.hpp"
#include "viewers/system_log.hpp"
#include "viewers/viewers.hpp"

namespace {

using namespace viewers;
using viewers_test::AttrsAre;
using viewers_test::RunWithShots;
using viewers_test::Shot;

LineList ListOf(const std::vector<std::string>& lines) {
  LineList list;
  for (const std::string& line : lines) AppendLine(list, line);
  return list;
}

// ---- the search over a list ----

struct Place {
  LinePosition Line;  // 0: not found
  std::size_t Start;
  bool Wrapped;
};

struct SearchCase {
  const char* Name;
  std::vector<std::string> Lines;  // as the file has them
  int Cut;                         // > 0: stored as the system log stores them
  std::string Text;
  bool Forward;
  MatchPlace From;
  Place Want;
};

const std::vector<std::string> Five = {"Date    : 03-02-94", "Error   : Carrier lost",
                                       "Module  : TRANSFER", "Error   : Modem did not answer",
                                       "Module  : MODEM"};

const SearchCase SearchCases[] = {
    {"on the first line", Five, 0, "date", true, {1, 0}, {1, 0, false}},
    {"on the last line", Five, 0, "modem", true, {5, 0}, {5, 10, false}},
    {"the next line first", Five, 0, "error", true, {2, 1}, {4, 0, false}},
    {"further in the same line", {"a modem, a MODEM"}, 0, "modem", true, {1, 3}, {1, 11, false}},
    {"wraps at the end to the first line", Five, 0, "date", true, {2, 0}, {1, 0, true}},
    {"wraps at the end to the line it started in",
     Five,
     0,
     "carrier",
     true,
     {2, 11},
     {2, 10, true}},
    {"one match is found again after going round",
     Five,
     0,
     "transfer",
     true,
     {3, 11},
     {3, 10, true}},
    {"backward, the line above", Five, 0, "error", false, {4, 0}, {2, 0, false}},
    {"backward in the same line first",
     {"a modem, a MODEM"},
     0,
     "modem",
     false,
     {1, 11},
     {1, 2, false}},
    {"backward takes a line's last match",
     {"modem x modem", "y"},
     0,
     "MODEM",
     false,
     {2, 0},
     {1, 8, false}},
    {"N wraps at the start to the last line", Five, 0, "module", false, {2, 0}, {5, 0, true}},
    {"N wraps to the line it started in",
     {"x modem", "y"},
     0,
     "modem",
     false,
     {1, 0},
     {1, 2, true}},
    {"capitals A-Z fold", {"x", "CARRIER LOST"}, 0, "carrier lost", true, {1, 0}, {2, 0, false}},
    {"small letters find capitals and capitals small letters",
     {"x", "carrier"},
     0,
     "CaRrIeR",
     true,
     {1, 0},
     {2, 0, false}},
    // Ç Ü É Ä Å Æ Ö Ñ against ç ü é ä å æ ö ñ: the accented capitals of code page 437.
    {"accented capitals fold",
     {"x", "Gr\x80\x9A\x90 \x8E\x8F \x92 \x99 \xA5"},
     0,
     "gr\x87\x81\x82 \x84\x86 \x91 \x94 \xA4",
     true,
     {1, 0},
     {2, 0, false}},
    {"accented small letters find their capitals",
     {"x", "\x87\x81\x82\x84\x86\x91\x94\xA4"},
     0,
     "\x80\x9A\x90\x8E\x8F\x92\x99\xA5",
     true,
     {1, 0},
     {2, 0, false}},
    {"accented letters without a capital stay apart",
     {"x", "\x83\x85\x88"},
     0,
     "a",
     true,
     {1, 0},
     {0, 0, false}},
    {"sigma is no accented capital", {"x", "\xE4"}, 0, "\xE5", true, {1, 0}, {0, 0, false}},
    {"a match beyond the visible columns",
     {"x", std::string(200, '.') + "FOUND"},
     0,
     "found",
     true,
     {1, 0},
     {2, 200, false}},
    // The cut at 20 puts "-- " in at character 17: "24-Dec-91 14:25 " | " Message".
    {"a visit line across its cut",
     {"24-Dec-91 14:21  Night Owl online", "24-Dec-91 14:25  Msg"},
     20,
     "25  msg",
     true,
     {1, 0},
     {2, 13, false}},
    {"the separator is never found",
     {"24-Dec-91 14:21  Night Owl online"},
     20,
     "-- ",
     true,
     {1, 0},
     {0, 0, false}},
    {"a short line of a visit ends in the separator",
     {"24-Dec-91 14:21  Night Owl", "short"},
     20,
     "short",
     true,
     {1, 0},
     {2, 0, false}},
    {"backward across the cut",
     {"24-Dec-91 14:21  Night Owl online", "y"},
     20,
     "21  nigh",
     false,
     {2, 0},
     {1, 13, false}},
    {"the empty text finds nothing", Five, 0, "", true, {1, 0}, {0, 0, false}},
    {"a text longer than any line", Five, 0, std::string(60, 'e'), true, {1, 0}, {0, 0, false}},
    {"not found", Five, 0, "kermit", true, {1, 0}, {0, 0, false}},
    {"not found backward", Five, 0, "kermit", false, {5, 0}, {0, 0, false}},
    {"an empty list", {}, 0, "x", true, {1, 0}, {0, 0, false}},
};

TEST(SearchInAList, TableOfCases) {
  for (const SearchCase& c : SearchCases) {
    std::vector<std::string> stored;
    for (const std::string& line : c.Lines)
      stored.push_back(c.Cut > 0 ? ReformatLine(line, c.Cut) : line);
    const LineList list = ListOf(stored);
    const SearchPattern pattern = MakePattern(c.Text);
    const SearchOutcome got = c.Forward ? SearchForward(list, list.Count, c.Cut, pattern, c.From)
                                        : SearchBackward(list, list.Count, c.Cut, pattern, c.From);
    if (c.Want.Line == 0) {
      EXPECT_FALSE(got.Found) << c.Name << ": found in line " << got.Place.Line;
      continue;
    }
    EXPECT_TRUE(got.Found) << c.Name;
    EXPECT_EQ(got.Place.Line, c.Want.Line) << c.Name;
    EXPECT_EQ(got.Place.Start, c.Want.Start) << c.Name;
    EXPECT_EQ(got.Wrapped, c.Want.Wrapped) << c.Name;
  }
}

TEST(SearchInAList, OnlyTheLinesUpToTheLastOneShownAreSearched) {
  const LineList list = ListOf({"a", "b", "closing line not shown"});
  EXPECT_FALSE(SearchForward(list, 2, 0, MakePattern("closing"), {1, 0}).Found);
  EXPECT_FALSE(SearchBackward(list, 2, 0, MakePattern("closing"), {2, 0}).Found);
  // A window whose top line lies past the last line searched starts from the first.
  SearchOutcome got = SearchForward(list, 2, 0, MakePattern("b"), {4, 0});
  EXPECT_TRUE(got.Found && got.Wrapped && got.Place.Line == 2);
}

// The filter's lines: every line up to the last one shown that holds the
// text, a system log line searched across its cut as the search does.
TEST(SearchInAList, MatchingLinesTableOfCases) {
  struct Case {
    const char* Name;
    std::vector<std::string> Lines;
    int Cut;
    std::string Text;
    LinePosition Last;
    std::vector<LinePosition> Want;
  };
  const std::vector<std::string> Mixed = {"Modem ok", "no", "MODEM lost", "", "a modem"};
  const std::vector<Case> cases = {
      {"every line that holds it, case folded", Mixed, 0, "modem", 5, {1, 3, 5}},
      {"up to the last line shown only", Mixed, 0, "modem", 4, {1, 3}},
      {"a last line past the list's end", Mixed, 0, "modem", 99, {1, 3, 5}},
      {"none", Mixed, 0, "kermit", 5, {}},
      {"the empty text holds no line", Mixed, 0, "", 5, {}},
      {"across the cut, not the separator",
       {"24-Dec-91 14:21  Night Owl online", "24-Dec-91 14:25  Download"},
       20,
       "14:25  down",
       2,
       {2}},
      {"the separator itself is not the file's",
       {"24-Dec-91 14:21  Night Owl online"},
       20,
       "--",
       1,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> stored;
    for (const std::string& line : c.Lines)
      stored.push_back(c.Cut > 0 ? ReformatLine(line, c.Cut) : line);
    const LineList list = ListOf(stored);
    EXPECT_EQ(MatchingLines(list, c.Last, c.Cut, MakePattern(c.Text)), c.Want) << c.Name;
  }
}

int SearchBreakChecks = 0;
void CountSearchBreakCheck() {
  ++SearchBreakChecks;
}

// A search that finds nothing in a long list goes through every line: it must
// look for Ctrl-Break as a load does, at least once a megabyte of text and once
// every 65,536 lines (a list of empty lines is work too), in both directions; a
// break that has come ends it there with 255.
TEST(SearchInAList, LooksForABreakBetweenBlocksOfLines) {
  struct Case {
    const char* Name;
    std::size_t Lines;
    std::size_t Length;
  };
  constexpr std::size_t Megabyte = std::size_t{1} << 20, LinesPerCheck = 65536;
  for (const Case& c :
       {Case{"lines of 60 characters", 150000, 60}, Case{"empty lines", 1000000, 0}}) {
    LineList list;
    const std::string text(c.Length, 'x');
    for (std::size_t i = 0; i < c.Lines; ++i) AppendLine(list, text);
    const std::size_t atLeast = std::max(c.Lines * c.Length / Megabyte, c.Lines / LinesPerCheck);
    const SearchPattern pattern = MakePattern("needle");
    for (bool forward : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (forward ? ", forward" : ", backward"));
      SearchBreakChecks = 0;
      platform::InstallConsoleHooks({nullptr, nullptr, CountSearchBreakCheck});
      const SearchOutcome got = forward ? SearchForward(list, list.Count, 0, pattern, {1, 0})
                                        : SearchBackward(list, list.Count, 0, pattern, {1, 0});
      platform::InstallConsoleHooks({nullptr, nullptr, platform::CheckBreak});
      EXPECT_FALSE(got.Found);
      EXPECT_GE(SearchBreakChecks, static_cast<int>(atLeast));

      platform::test::Reset();
      platform::test::RaiseBreak();
      try {
        forward ? SearchForward(list, list.Count, 0, pattern, {1, 0})
                : SearchBackward(list, list.Count, 0, pattern, {1, 0});
        ADD_FAILURE() << "the search went on after the break";
      } catch (const platform::test::ProgramExit& exit) {
        EXPECT_EQ(exit.Code, 255);
      }
      platform::test::Reset();
    }
    FreeLineList(list);
  }
}

TEST(SearchInAList, FoldCaseChangesOnlyTheCapitals) {
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    auto folded = FoldCase(static_cast<std::uint8_t>(c));
    if (folded == c) continue;
    ++changed;
    EXPECT_EQ(FoldCase(folded), folded) << c;  // a small form stays as it is
  }
  EXPECT_EQ(changed, 26 + 8);
}

// The plain search the fast one must agree with: every start, every character folded.
std::size_t PlainFind(const std::string& line, const std::string& text, std::size_t from) {
  for (std::size_t i = from; text.size() > 0 && i + text.size() <= line.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < text.size() && all; ++k)
      all = FoldCase(static_cast<std::uint8_t>(line[i + k])) ==
            FoldCase(static_cast<std::uint8_t>(text[k]));
    if (all) return i;
  }
  return NoMatch;
}

// Random lines over a few letters in both cases (so that near misses abound),
// every split into head and tail, patterns of one to twelve characters: both
// ways of scanning and every place of the eight-character steps are covered.
TEST(SearchInAList, AgreesWithAPlainSearchOnRandomLines) {
  std::mt19937 random(19940316);
  const std::string letters = "abAB e\x82\x90";
  auto pick = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string line = pick(random() % 40);
    const std::string text = pick(1 + random() % 12);
    const SearchPattern pattern = MakePattern(text);
    const std::size_t split = line.empty() ? 0 : random() % (line.size() + 1);
    const FileLine whole{line, {}};
    const FileLine cut{std::string_view(line).substr(0, split),
                       std::string_view(line).substr(split)};
    for (std::size_t from = 0; from <= line.size(); ++from) {
      const std::size_t want = PlainFind(line, text, from);
      ASSERT_EQ(FindInLine(pattern, whole, from), want)
          << "\"" << text << "\" in \"" << line << "\" from " << from;
      if (cut.Tail.empty()) continue;
      ASSERT_EQ(FindInLine(pattern, cut, from), want)
          << "\"" << text << "\" in \"" << line << "\" cut at " << split << " from " << from;
    }
  }
}

TEST(SearchInAList, StoredPlacesSkipTheSeparator) {
  const std::string stored = ReformatLine("24-Dec-91 14:25  Message", 20);
  ASSERT_EQ(stored, "24-Dec-91 14:25 --  Message");
  EXPECT_EQ(StoredIndex(stored, 20, 15), 15u);
  EXPECT_EQ(StoredIndex(stored, 20, 16), 19u);
  EXPECT_EQ(StoredIndex(stored, 0, 16), 16u);
  const std::string shortLine = ReformatLine("short", 20);
  const FileLine line = FileLineOf(shortLine, 20);
  EXPECT_EQ(line.Head, "short");
  EXPECT_EQ(line.Tail, "");
}

TEST(SearchMarks, ReverseColours) {
  screen::ColourMode = true;
  EXPECT_EQ(ReverseAttribute(0x1F), 0x71);  // white on blue: blue on light grey
  EXPECT_EQ(ReverseAttribute(0x1E), 0x61);  // yellow on blue: blue on brown
  EXPECT_EQ(ReverseAttribute(0x6E), 0x76);  // yellow on brown would vanish: brown on light grey
  EXPECT_EQ(ReverseAttribute(0x7F), 0x07);  // white on light grey: light grey on black
  EXPECT_EQ(ReverseAttribute(0x9E), 0x61);  // the blink bit goes
  screen::ColourMode = false;
  EXPECT_EQ(ReverseAttribute(0x0F), 0x70);
  EXPECT_EQ(ReverseAttribute(0x07), 0x70);
  EXPECT_EQ(ReverseAttribute(0x70), 0x07);
  screen::ColourMode = true;
}

// ---- on screen ----

constexpr std::uint8_t ErrorText = 0x6E, ErrorMark = 0x76, Question = 0x74;

// Twenty lines of an error log; "Modem" in line 8 at character 11, "modem" in
// line 13 at character 34, and line 17 longer than the window.
std::vector<std::string> ErrorLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 20; ++i) lines.push_back("Line " + std::to_string(i));
  lines[7] = "Error   : Modem did not answer ATZ";
  lines[12] = "Error   : Carrier lost during a Zmodem upload";
  lines[16] = "Error   : Time-out waiting for the caller's answer, entry 4711";
  return lines;
}

class SearchScreens : public viewers_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    screen::ClockMinute = 30;
    LastSearchText.clear();
    SearchHistory.clear();
    WriteLines("ERRORS.LOG", ErrorLines());
  }
  static std::function<void()> ErrorLog() {
    return [] { ViewErrorLog(); };
  }
  static std::vector<int> Typed(const std::string& text) {
    std::vector<int> keys;
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    return keys;
  }
  static std::vector<int> Search(const std::string& text) {
    std::vector<int> keys = {KeySearch};
    for (int key : Typed(text)) keys.push_back(key);
    keys.push_back(screen::KeyEnter);
    return keys;
  }
  // The error log window scrolled by keys to `top` (from Home), unmarked.
  static Shot ScrolledTo(int top) {
    std::vector<int> keys = {screen::KeyHome};
    for (int i = 1; i < top; ++i) keys.push_back(screen::KeyDown);
    std::vector<Shot> shots = RunWithShots(ErrorLog(), {keys, {screen::KeyEsc}});
    return shots.at(1);
  }
};

// The 40 characters of a line the error log window shows from the column on.
std::string Shown(const std::string& line, std::size_t column) {
  std::string part = column <= line.size() ? line.substr(column - 1, 40) : "";
  return part + std::string(40 - part.size(), ' ');
}

// Every cell as in `plain` but the marked ones of one row, which carry `mark`.
::testing::AssertionResult MarkedOnly(const Shot& shot, const Shot& plain, int row, int first,
                                      int last, std::uint8_t mark) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool marked = r == row && c >= first && c <= last;
      if (shot.Char(c, r) != plain.Char(c, r) ||
          shot.Attr(c, r) != (marked ? mark : plain.Attr(c, r)))
        return ::testing::AssertionFailure()
               << "column " << c << " row " << r << ": char " << int(shot.Char(c, r)) << " attr "
               << int(shot.Attr(c, r)) << "\nscreen:\n"
               << shot.Dump() << "plain:\n"
               << plain.Dump();
    }
  return ::testing::AssertionSuccess();
}

// The question reads the keyboard itself: the viewer is run until the field
// waits for a key the script does not have, and the screen looked at then.
TEST_F(SearchScreens, TheQuestionOnTheStatusLine) {
  const Shot window = RunWithShots(ErrorLog(), {{screen::KeyEsc}}).at(0);
  platform::test::PushKeys({KeySearch});
  viewers_test::RunUntilWait(ErrorLog());
  // Columns 2 to 79 in the question's colours, the field from column 11 with
  // the cursor at its start; the rest of the screen as the window left it.
  const Shot asked = Shot::Now();
  EXPECT_EQ(asked.Text(25), "  Search: " + std::string(70, ' '));
  EXPECT_TRUE(AttrsAre(asked, 25, 2, 79, Question));
  EXPECT_EQ(asked.Attr(1, 25), window.Attr(1, 25));
  EXPECT_EQ(asked.Attr(80, 25), window.Attr(80, 25));
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(asked.Text(row), window.Text(row)) << row;
  EXPECT_EQ(platform::test::CursorShape(), 2);
  EXPECT_EQ(platform::test::CursorColumn(), 11);
  EXPECT_EQ(platform::test::CursorRow(), 25);

  platform::test::PushKeys({KeySearch, 'm', 'o', 'd'});
  viewers_test::RunUntilWait(ErrorLog());
  EXPECT_EQ(Shot::Now().Text(25, 1, 15), "  Search: mod  ");
  EXPECT_EQ(platform::test::CursorColumn(), 14);

  // The last text searched is the default.
  LastSearchText = "modem";
  platform::test::PushKeys({KeySearch});
  viewers_test::RunUntilWait(ErrorLog());
  EXPECT_EQ(Shot::Now().Text(25, 1, 16), "  Search: modem ");
  EXPECT_TRUE(AttrsAre(Shot::Now(), 25, 11, 70, Question));
}

// The question puts the cursor at the end of its default, and Up and Down go
// through the texts asked for before (the newest first), back to the one typed.
TEST_F(SearchScreens, TheQuestionKeepsAHistory) {
  const int Up = screen::KeyUp, Down = screen::KeyDown;
  auto question = [](std::vector<int> keys) {
    platform::test::PushKeys(keys);
    viewers_test::RunUntilWait(ErrorLog());
    return std::pair{Shot::Now().Text(25, 1, 20), platform::test::CursorColumn()};
  };
  std::vector<int> keys = Search("modem");
  for (int key : Search("zmodem")) keys.push_back(key);
  keys.push_back(KeySearch);
  EXPECT_EQ(question(keys), std::pair(std::string("  Search: zmodem    "), 17));
  SearchHistory = {"modem", "zmodem"};
  LastSearchText = "zmodem";
  const struct {
    std::vector<int> Keys;
    std::string Shown;
  } cases[] = {
      {{KeySearch, Up}, "  Search: zmodem    "},
      {{KeySearch, Up, Up}, "  Search: modem     "},
      {{KeySearch, Up, Up, Up}, "  Search: modem     "},
      {{KeySearch, Up, Up, Down}, "  Search: zmodem    "},
      {{KeySearch, 'a', 't', Up, Down}, "  Search: at        "},
  };
  for (const auto& c : cases) {
    const auto [shown, column] = question(c.Keys);
    EXPECT_EQ(shown, c.Shown) << c.Keys.size() << " keys";
    EXPECT_EQ(column, 11 + static_cast<int>(shown.find_last_not_of(' ')) - 9) << c.Shown;
  }
}

TEST_F(SearchScreens, EscOnTheQuestionChangesNothing) {
  LastSearchText = "modem";
  std::vector<Shot> shots = RunWithShots(
      ErrorLog(), {{KeySearch, 'x', 'y', screen::KeyEsc}, {KeyNextMatch}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].Memory, shots[0].Memory);
  EXPECT_EQ(platform::test::CursorShape(), 3);
  EXPECT_EQ(LastSearchText, "modem");
  // n still looks for the text from before the question.
  EXPECT_EQ(shots[2].Text(5, 20, 59), "Error   : Modem did not answer ATZ      ");
}

TEST_F(SearchScreens, AFoundLineBecomesTheTopLineWithTheMatchInReverseColours) {
  // The window opens on lines 15 to 20; "modem" is first found from line 16 on
  // after going round, in line 8.
  std::vector<Shot> shots = RunWithShots(ErrorLog(), {Search("MODEM"), {'x'}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  const Shot plain = ScrolledTo(8);
  EXPECT_EQ(shots[1].Text(5, 20, 59), "Error   : Modem did not answer ATZ      ");
  // Only "Modem" (columns 30 to 34 of row 5) differs from the window scrolled there.
  Shot withoutNote = shots[1];
  for (int column = 1; column <= 80; ++column) {
    withoutNote.Memory[platform::CellIndex(column, 25)] = plain.Char(column, 25);
    withoutNote.Memory[platform::CellIndex(column, 25) + 1] = plain.Attr(column, 25);
  }
  EXPECT_TRUE(MarkedOnly(withoutNote, plain, 5, 30, 34, ErrorMark));
  // The search went round the end: the status line says so until the next key.
  EXPECT_EQ(shots[1].Text(25, 1, 46), "  Search wrapped: went on from the first line ");
  EXPECT_TRUE(AttrsAre(shots[1], 25, 2, 57, Question));
  // The date and time at the end of the status line stay as they were.
  for (int column = 58; column <= 80; ++column) {
    EXPECT_EQ(shots[1].Char(column, 25), plain.Char(column, 25)) << "column " << column;
    EXPECT_EQ(shots[1].Attr(column, 25), plain.Attr(column, 25)) << "column " << column;
  }
  // The next key, one that does nothing, takes the marks and the note away.
  EXPECT_EQ(shots[2].Memory, plain.Memory);
  EXPECT_EQ(LastSearchText, "MODEM");
}

TEST_F(SearchScreens, MonochromeMarksInReverseVideo) {
  support::FreshConsole(false);
  std::vector<Shot> shots = RunWithShots(ErrorLog(), {Search("zmodem"), {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Text(5, 20, 59), "Error   : Carrier lost during a Zmodem u");
  EXPECT_TRUE(AttrsAre(shots[1], 5, 20, 51, 0x0F));
  EXPECT_TRUE(AttrsAre(shots[1], 5, 52, 57, 0x70));
  EXPECT_TRUE(AttrsAre(shots[1], 5, 58, 59, 0x0F));
}

TEST_F(SearchScreens, NextAndPreviousGoOnFromTheMatchShown) {
  using screen::KeyEsc;
  std::vector<Shot> shots = RunWithShots(ErrorLog(), {Search("modem"),
                                                      {KeyNextMatch},
                                                      {KeyNextMatch},
                                                      {KeyPreviousMatch},
                                                      {KeyPreviousMatch},
                                                      {KeyEsc}});
  ASSERT_EQ(shots.size(), 6u);
  auto top = [](const Shot& shot) { return shot.Text(5, 20, 59); };
  EXPECT_EQ(top(shots[1]), "Error   : Modem did not answer ATZ      ");
  EXPECT_EQ(top(shots[2]), "Error   : Carrier lost during a Zmodem u");  // n: line 13
  EXPECT_TRUE(AttrsAre(shots[2], 5, 53, 57, ErrorMark));
  EXPECT_EQ(shots[2].Text(25), shots[0].Text(25));                       // no note: it did not wrap
  EXPECT_EQ(top(shots[3]), "Error   : Modem did not answer ATZ      ");  // n wraps to line 8
  EXPECT_EQ(shots[3].Text(25, 1, 46), "  Search wrapped: went on from the first line ");
  EXPECT_EQ(top(shots[4]), "Error   : Carrier lost during a Zmodem u");  // N wraps at the start
  EXPECT_EQ(shots[4].Text(25, 1, 45), "  Search wrapped: went on from the last line ");
  EXPECT_EQ(top(shots[5]), "Error   : Modem did not answer ATZ      ");  // N: line 8 again
}

TEST_F(SearchScreens, AfterTheWindowMovedNGoesOnFromItsTopLine) {
  std::vector<Shot> shots = RunWithShots(ErrorLog(), {Search("modem"),
                                                      {screen::KeyHome},
                                                      {KeyNextMatch},
                                                      {screen::KeyEnd},
                                                      {KeyPreviousMatch},
                                                      {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(shots[3].Text(5, 20, 59), "Error   : Modem did not answer ATZ      ");
  EXPECT_EQ(shots[3].Text(25), shots[0].Text(25));
  // End moved the window sideways too; the match is in view there, so it stays.
  EXPECT_EQ(shots[5].Text(5, 20, 59), Shown(ErrorLines()[12], 23));
  EXPECT_TRUE(AttrsAre(shots[5], 5, 20 + 33 - 22, 20 + 37 - 22, ErrorMark));
}

TEST_F(SearchScreens, EnterRepeatsTheLastTextAndAnEmptyTextDoesNothing) {
  std::vector<int> emptied = {KeySearch, screen::KeyEnd};
  for (int i = 0; i < 5; ++i) emptied.push_back(screen::KeyBackspace);
  emptied.push_back(screen::KeyEnter);
  std::vector<Shot> shots = RunWithShots(
      ErrorLog(), {Search("modem"), {KeySearch, screen::KeyEnter}, emptied, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[1].Text(5, 20, 59), "Error   : Modem did not answer ATZ      ");
  EXPECT_EQ(shots[2].Text(5, 20, 59), "Error   : Carrier lost during a Zmodem u");
  // An empty field searches nothing and keeps the last text.
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(shots[3].Text(row), shots[2].Text(row)) << row;
  EXPECT_TRUE(AttrsAre(shots[3], 5, 20, 59, ErrorText));
  EXPECT_EQ(LastSearchText, "modem");
}

TEST_F(SearchScreens, NAndNWithoutASearchDoNothing) {
  std::vector<Shot> shots =
      RunWithShots(ErrorLog(), {{KeyNextMatch, KeyPreviousMatch}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Memory, shots[0].Memory);
}

TEST_F(SearchScreens, NotFoundIsAStatusLineNoteAndTheNextKeyActs) {
  const std::string text = "Kermit " + std::string(53, 'x');  // 60 characters, the most
  std::vector<Shot> shots =
      RunWithShots(ErrorLog(), {Search(text), {screen::KeyHome}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(shots[1].Text(row), shots[0].Text(row)) << row;
  // The note stops before the date and time: " Not found: " and 44 of the text.
  EXPECT_EQ(shots[1].Text(25, 1, 58), "  Not found: Kermit " + std::string(37, 'x') + " ");
  EXPECT_TRUE(AttrsAre(shots[1], 25, 2, 57, Question));
  // The key after it is no answer to a box: Home moves the window, the note goes.
  EXPECT_EQ(shots[2].Text(5, 20, 59), Shown("Line 1", 1));
  EXPECT_EQ(shots[2].Text(25), shots[0].Text(25));
}

TEST_F(SearchScreens, AMatchBeyondTheVisibleColumnsMovesTheWindowSideways) {
  std::vector<Shot> shots = RunWithShots(ErrorLog(), {Search("4711"), {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  // "4711" is characters 59 to 62, the line's last: the window shows 23 to 62.
  EXPECT_EQ(shots[1].Text(5, 20, 59), Shown(ErrorLines()[16], 23));
  EXPECT_EQ(shots[1].Text(5, 56, 59), "4711");
  EXPECT_TRUE(AttrsAre(shots[1], 5, 20, 55, ErrorText));
  EXPECT_TRUE(AttrsAre(shots[1], 5, 56, 59, ErrorMark));
  // A match to the left of what is shown brings the window back.
  std::vector<Shot> back =
      RunWithShots(ErrorLog(), {Search("4711"), Search("time-out"), {screen::KeyEsc}});
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].Text(5, 20, 59), "Time-out waiting for the caller's answer");
  EXPECT_TRUE(AttrsAre(back[2], 5, 20, 27, ErrorMark));
}

// ---- the other two viewers ----

const std::string Opening(60, '*');

class VisitSearch : public viewers_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    screen::ClockMinute = 30;
    LastSearchText.clear();
    WriteLines("SYSTEM.LOG", {Opening, "24-Dec-91 14:21  Night Owl online at 2400 baud",
                              "24-Dec-91 14:25  Message #12 entered in area 1",
                              "24-Dec-91 14:30  Download: TIDES.ZIP (120 KB)",
                              "24-Dec-91 14:50  Night Owl offline", Opening, "later"});
  }
  static std::function<void()> View() {
    return [] { ViewSystemLog("12-24-91", "14:22", "14:50", "Night Owl"); };
  }
};

TEST_F(VisitSearch, AMatchAcrossTheCutIsMarkedInBothParts) {
  // The cut is at 20: "24-Dec-91 14:30 --" in columns 5 to 22, the rest of the
  // line from column 24. "30  down" is the file's characters 14 to 21.
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeySearch, '3', '0', ' ', ' ', 'd', 'o', 'w', 'n', screen::KeyEnter},
                            {'x'},
                            {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  const Shot& found = shots[1];
  EXPECT_EQ(found.Text(5, 5, 22), "24-Dec-91 14:30 --");
  EXPECT_EQ(found.Text(5, 24, 51), "Download: TIDES.ZIP (120 KB)");
  EXPECT_TRUE(AttrsAre(found, 5, 5, 17, 0x1F));
  EXPECT_TRUE(AttrsAre(found, 5, 18, 20, 0x71));  // "30 " in the left part
  EXPECT_TRUE(AttrsAre(found, 5, 21, 23, 0x1F));  // "--" and the gap are not the file's
  // The space behind the cut is never on screen; "Down" leads the right part.
  EXPECT_TRUE(AttrsAre(found, 5, 24, 27, 0x61));
  EXPECT_TRUE(AttrsAre(found, 5, 28, 75, 0x1E));
  EXPECT_TRUE(AttrsAre(found, 6, 5, 17, 0x1F));
  EXPECT_TRUE(AttrsAre(shots[2], 5, 18, 20, 0x1F));
  EXPECT_TRUE(AttrsAre(shots[2], 5, 24, 27, 0x1E));
}

TEST_F(VisitSearch, PreviousWrapsFromTheFirstLineToTheLast) {
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeySearch, 'o', 'n', 'l', 'i', 'n', 'e', screen::KeyEnter},
                            {KeyPreviousMatch},
                            {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  // From line 2 on "online" is only in line 1: found after going round.
  EXPECT_EQ(shots[1].Text(5, 24, 52), "Night Owl online at 2400 baud");
  EXPECT_EQ(shots[1].Text(25, 1, 46), "  Search wrapped: went on from the first line ");
  // N from there: "offline" has no "online"; the closing line is not shown and
  // not searched, so N finds line 1 again, going round from the last line.
  EXPECT_EQ(shots[2].Text(5, 24, 52), "Night Owl online at 2400 baud");
  EXPECT_EQ(shots[2].Text(25, 1, 45), "  Search wrapped: went on from the last line ");
  EXPECT_TRUE(AttrsAre(shots[2], 5, 34, 39, 0x61));
}

TEST_F(VisitSearch, TheClockIsDrawnAfreshWhenTheNoteGoes) {
  std::vector<Shot> shots = RunWithShots(
      View(),
      {{KeySearch, 'o', 'n', 'l', 'i', 'n', 'e', screen::KeyEnter}, {'x'}, {screen::KeyEsc}},
      [](std::size_t stop) {
        if (stop == 1) platform::test::Clock().Minute = 31;
      });
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[2].Text(25, 74, 78), "14:31");
}

TEST_F(VisitSearch, ANoteLeavesTheClockWhole) {
  // N right after a note: the clock, drawn afresh once the first note went,
  // shows its date and time, and the note covers none of the columns from 58 on.
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeySearch, 'o', 'n', 'l', 'i', 'n', 'e', screen::KeyEnter},
                            {KeyPreviousMatch},
                            {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  const Shot& noted = shots[2];
  std::string note = " Search wrapped: went on from the last line";
  note.resize(57 - 2 + 1, ' ');
  EXPECT_EQ(noted.Text(25, 2, 57), note);
  EXPECT_EQ(noted.Text(25, 63, 67), "24.12");
  EXPECT_EQ(noted.Text(25, 74, 78), "14:30");
  // Around the clock's digits the cells are those the status line had.
  for (int column : {58, 59, 60, 61, 62, 68, 69, 70, 71, 72, 73, 79, 80}) {
    EXPECT_EQ(noted.Char(column, 25), shots[0].Char(column, 25)) << "column " << column;
    EXPECT_EQ(noted.Attr(column, 25), shots[0].Attr(column, 25)) << "column " << column;
  }
}

class AnswersSearch : public viewers_test::ViewerTest {};

TEST_F(AnswersSearch, TheAnswersViewerSearchesToo) {
  // The same piece serves the answers window: white on blue, columns 5 to 74.
  LastSearchText.clear();
  WriteLines("NEWUSER.ASW", {"** Night Owl", "Where did you hear of us? A FRIEND",
                             "Modem speed? 2400", "** Early Bird"});
  std::vector<Shot> shots =
      RunWithShots([] { ViewNewUserAnswers(1, "Night Owl"); },
                   {{KeySearch, 'f', 'r', 'i', 'e', 'n', 'd', screen::KeyEnter}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Text(5, 5, 38), "Where did you hear of us? A FRIEND");
  EXPECT_TRUE(AttrsAre(shots[1], 5, 5, 32, 0x1F));
  EXPECT_TRUE(AttrsAre(shots[1], 5, 33, 38, 0x71));
}

}  // namespace

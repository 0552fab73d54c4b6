// The error log viewer while the BBS writes ERRORS.LOG: appended lines come
// into the list and the summary, a window at the end follows it as tail -f
// does and one elsewhere stays, a file cut or replaced is shown from its end,
// one that goes leaves the viewer as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

namespace fs = std::filesystem;
using platform::test::PushKey;
using platform::test::PushKeys;
using platform::test::SignalFileChanged;
using viewers_test::PrintedLines;
using viewers_test::Shot;

// Both ends are included, so Lines(1, 20) gives twenty lines and Lines(21, 22) the two that follow
// them.
std::vector<std::string> Lines(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

// The first list is taken by value and grows, the others are appended from left to right. Every
// argument must be a real container: a bare brace list cannot be deduced for the pack, which is
// why callers spell out std::vector<std::string>{...}.
template <typename... More>
std::vector<std::string> Join(std::vector<std::string> lines, const More&... more) {
  (lines.insert(lines.end(), more.begin(), more.end()), ...);
  return lines;
}

// The window's 14 rows (columns 20 to 59), blanks at the end cut.
std::vector<std::string> WindowRows(const Shot& shot) {
  std::vector<std::string> rows;
  for (int row = 5; row <= 18; ++row) {
    std::string text = shot.Text(row, 20, 59);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row compares equal to an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// What the window shows with these lines in its first rows and blanks below.
std::vector<std::string> Showing(std::vector<std::string> lines) {
  // Rows past the given lines become empty strings, which is what WindowRows makes of blank rows.
  // A list of more than 14 lines would be cut to its first 14.
  lines.resize(14);
  return lines;
}

// The strip is read from column 11, where the text begins, to column 79. Each date text carries
// its own blank at the end, so a log without dates reads "From to there" with single blanks.
std::string Summary(const Shot& shot) {
  std::string text = shot.Text(22, 11, 79);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// Writing the log and telling the viewer of it are two separate calls here. A step that wants the
// viewer to read must call Write first and Changed after it, or the signal would find the old
// bytes.
class ErrorLogFollow : public viewers_test::ViewerTest {
 protected:
  std::string Log() const { return Path("ERRORS.LOG"); }
  void Write(const std::vector<std::string>& lines) const {
    // The file is written in full, not appended to. A test gets an append by passing the old lines
    // again with the new ones behind them, so the earlier bytes come out the same.
    fixture::WriteFile(Log(), fixture::DosText(lines));
  }
  void Changed() const { SignalFileChanged("ERRORS.LOG"); }

  // Runs the viewer through the steps, a screen kept after each one.
  static std::vector<Shot> Run(std::vector<std::function<void()>> steps) {
    return viewers_test::RunSteps([] { viewers::ViewErrorLog(); }, std::move(steps));
  }
};

TEST_F(ErrorLogFollow, AWindowAtTheEndFollowsTheLinesTheBbsAppends) {
  const auto first = Lines(1, 20);
  Write(first);
  const std::vector<std::string> added = {"Date    : 03-20-94 01:02:03", "V  Carrier lost",
                                          "V  Disk full"};
  // The viewer opens at the end of the 20 lines without a key being pushed, so the window is
  // already one that follows.
  std::vector<Shot> shots = Run({[&] {
                                   Write(Join(first, added));
                                   Changed();
                                 },
                                 [&] {
                                   Write(Join(first, added, Lines(21, 22)));
                                   Changed();
                                 }});
  ASSERT_EQ(shots.size(), 2u);
  // The file now has 23 lines and the trailing line is number 24. The window at the end starts six
  // before it, at 24 - 6 = 18, which leaves rows 7 to 14 blank.
  EXPECT_EQ(WindowRows(shots[0]),
            Showing({"Line 18", "Line 19", "Line 20", added[0], added[1], added[2]}));
  EXPECT_EQ(Summary(shots[0]), "From 03-20-94 to 03-20-94 there have been occured 2 errors.");
  // Two more lines move the trailing line to 26 and the top to 26 - 6 = 20.
  EXPECT_EQ(WindowRows(shots[1]),
            Showing({"Line 20", added[0], added[1], added[2], "Line 21", "Line 22"}));
}

TEST_F(ErrorLogFollow, AWindowElsewhereStaysWhereItIsAndTheSummaryChanges) {
  const auto first = Lines(1, 20);
  Write(first);
  // Home takes the window away from the end before anything is appended. The last step then goes
  // to the end by keys, which shows that the new line is in the list although the window did not
  // move to it.
  std::vector<Shot> shots = Run({[] { PushKey(screen::KeyHome); },
                                 [&] {
                                   Write(Join(first, std::vector<std::string>{"V  Late error"}));
                                   Changed();
                                 },
                                 [] {
                                   PushKeys({screen::KeyEnd, screen::KeyUp});
                                 }});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(WindowRows(shots[0]), WindowRows(shots[1])) << "the window stays at the first line";
  EXPECT_EQ(WindowRows(shots[1])[0], "Line 1");
  // The appended line begins with V and counts as an error, while no line begins with D, so both
  // dates stay empty.
  EXPECT_EQ(Summary(shots[1]), "From to there have been occured 1 errors.");
  // End reaches the new trailing line and Up the new last line.
  EXPECT_EQ(WindowRows(shots[2]), Showing({"V  Late error"}));
}

TEST_F(ErrorLogFollow, AfterEndTheNewLinesComeIntoTheWindow) {
  const auto first = Lines(1, 20);
  Write(first);
  // End puts the trailing line in the top row, so the window is blank. That is a different
  // position from the one the viewer opens at, and it must count as the end too.
  std::vector<Shot> shots = Run({[] { PushKey(screen::KeyEnd); },
                                 [&] {
                                   Write(Join(first, Lines(21, 23)));
                                   Changed();
                                 }});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(WindowRows(shots[0]), Showing({}));
  // With 23 lines the trailing line is 24, so the top becomes 18. The window moves back to show
  // lines rather than staying at the trailing line.
  EXPECT_EQ(WindowRows(shots[1]),
            Showing({"Line 18", "Line 19", "Line 20", "Line 21", "Line 22", "Line 23"}));
}

TEST_F(ErrorLogFollow, AFileCutOrReplacedIsShownFromItsEnd) {
  struct Case {
    const char* What;
    std::function<void(const std::string& log)> Change;
    std::vector<std::string> Shown;
  };
  // Both new contents hold exactly one line that begins with V, here a lone "V", so one expected
  // summary serves both cases.
  const auto shorter = Join(Lines(1, 2), std::vector<std::string>{"V"});
  const auto replacement = Join(Lines(101, 120), std::vector<std::string>{"V  New file"});
  const Case cases[] = {
      {"cut shorter and written anew", [&](const std::string&) { Write(shorter); }, shorter},
      {"another file renamed over it",
       [&](const std::string& log) {
         // The new content is written under another name and then renamed over the log, so the
         // name leads to a different file whose bytes are complete from the start.
         fixture::WriteFile(log + ".new", fixture::DosText(replacement));
         fs::rename(log + ".new", log);
       },
       std::vector<std::string>(replacement.end() - 6, replacement.end())},
  };
  for (const Case& c : cases) {
    Write(Lines(1, 30));
    // The window is at the first line when the file changes. A mere append would leave it there,
    // so seeing the end afterwards shows that the list was started anew.
    std::vector<Shot> shots = Run({[] { PushKey(screen::KeyHome); },
                                   [&] {
                                     c.Change(Log());
                                     Changed();
                                   }});
    ASSERT_EQ(shots.size(), 2u) << c.What;
    EXPECT_EQ(WindowRows(shots[0])[0], "Line 1") << c.What;
    EXPECT_EQ(WindowRows(shots[1]), Showing(c.Shown)) << c.What;
    EXPECT_EQ(Summary(shots[1]), "From to there have been occured 1 errors.") << c.What;
  }
}

TEST_F(ErrorLogFollow, AFileThatGoesOrGivesWayToADirectoryLeavesTheViewerAsItWas) {
  struct Case {
    const char* What;
    std::function<void(const std::string& log)> Take;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& log) { fs::remove(log); }},
      {"a directory in its place",
       [](const std::string& log) {
         fs::remove(log);
         fs::create_directory(log);
       }},
  };
  for (const Case& c : cases) {
    // The directory case leaves a directory under the log's name, which Write could not open as a
    // file. remove_all takes away either kind and accepts a name that does not exist.
    fs::remove_all(Log());
    Write(Join(Lines(1, 20), std::vector<std::string>{"V  One"}));
    // The empty first step does nothing but have a screen kept from before the change, to compare
    // the second one with.
    std::vector<Shot> shots = Run({[] {},
                                   [&] {
                                     c.Take(Log());
                                     Changed();
                                   }});
    ASSERT_EQ(shots.size(), 2u) << c.What;
    EXPECT_EQ(shots[1].Text(1, 1, 80), shots[0].Text(1, 1, 80)) << c.What;
    EXPECT_EQ(WindowRows(shots[1]), WindowRows(shots[0])) << c.What;
    EXPECT_EQ(Summary(shots[1]), Summary(shots[0])) << c.What;
  }
}

TEST_F(ErrorLogFollow, ALineWrittenInTwoPiecesShowsWholeOnceItIsDone) {
  const auto first = Lines(1, 3);
  Write(first);
  const std::string piece = "V  Carrier l";
  std::vector<Shot> shots =
      Run({[&] {
             // DosText ends its lines with CR LF, so the piece starts a line of its own, and it is
             // put behind that text raw because it must have no line end yet.
             fixture::WriteFile(Log(), fixture::DosText(first) + piece);
             Changed();
           },
           [&] {
             fixture::WriteFile(Log(), fixture::DosText(first) + piece + "ost\r\n");
             Changed();
           }});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(WindowRows(shots[0]), Showing(Join(first, std::vector<std::string>{piece})));
  // The rest of the line has to join the piece already shown. Reading on from the old end of the
  // file alone would give "ost" as a fifth line.
  EXPECT_EQ(WindowRows(shots[1]),
            Showing(Join(first, std::vector<std::string>{"V  Carrier lost"})));
}

TEST_F(ErrorLogFollow, PrintingTakesTheLinesAddedMeanwhile) {
  const auto first = Lines(1, 2);
  Write(first);
  Run({[&] {
         Write(Join(first, Lines(3, 4)));
         Changed();
       },
       [] { PushKey(screen::KeyAltA); }});
  std::vector<std::string> printed = PrintedLines();
  // This has to stop the test, since with fewer than six lines end() - 6 below would point before
  // the beginning.
  ASSERT_GE(printed.size(), 6u);
  // The four lines, the trailing line, and the empty line that ends a job.
  EXPECT_EQ(std::vector<std::string>(printed.end() - 6, printed.end()),
            Join(Lines(1, 4), std::vector<std::string>{"", ""}));
}

TEST_F(ErrorLogFollow, WithoutAChangeToldNothingIsReadAgain) {
  Write(Lines(1, 3));
  // The first step writes without calling Changed, and the empty second one gives the viewer
  // another turn in which it could have noticed.
  std::vector<Shot> shots = Run({[&] { Write(Lines(1, 5)); }, [] {}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(WindowRows(shots[1]), Showing(Lines(1, 3)));
}

TEST_F(ErrorLogFollow, TheWatchEndsWithTheViewer) {
  Write(Lines(1, 3));
  // With no steps the viewer opens and ends again, so a name still watched afterwards would be one
  // it had left behind.
  Run({});
  EXPECT_TRUE(platform::test::WatchedFiles().empty());
}

}  // namespace

namespace {

// Columns 20 to 59 of a window row that show the match in reverse colours.
int MarkedCells(const Shot& shot, int row, std::uint8_t normal) {
  // Marked means different from the attribute passed in, whatever the marking colour is. Attr
  // takes the column first and the row second, the other way round from Text.
  int marked = 0;
  for (int column = 20; column <= 59; ++column)
    if (shot.Attr(column, row) != normal) ++marked;
  return marked;
}

std::vector<int> SearchKeys(const std::string& text) {
  std::vector<int> keys = {viewers::KeySearch};
  // Through unsigned char a character above 127 stays a positive key code instead of becoming a
  // negative one where char is signed.
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  keys.push_back(screen::KeyEnter);
  return keys;
}

}  // namespace

// The match stays marked until the next key, also when lines come in meanwhile;
// a file replaced under it takes the marks and the match with it, so n goes on
// from the window's new top line.
TEST_F(ErrorLogFollow, AReadingWhileAMatchIsShownKeepsItsMarksOrForgetsAReplacedOne) {
  auto first = Lines(1, 30);
  first[2] = "V  Needle here";
  Write(first);
  std::vector<Shot> shots =
      Run({[] { PushKeys({screen::KeyHome}); }, [] { PushKeys(SearchKeys("needle")); },
           [&] {
             Write(Join(first, Lines(31, 32)));
             Changed();
           },
           [&] {
             // The window at the new end starts at line 3, the match's line.
             Write(Lines(101, 108));
             Changed();
           }});
  ASSERT_EQ(shots.size(), 4u);
  // Taken before the search, from the first cell of the window, so it is the attribute of unmarked
  // text.
  const std::uint8_t normal = shots[0].Attr(20, 5);
  ASSERT_EQ(WindowRows(shots[1])[0], "V  Needle here");
  // Six cells for the six letters of "needle", which also matches the capital N in the line.
  EXPECT_EQ(MarkedCells(shots[1], 5, normal), 6) << shots[1].Dump();
  EXPECT_EQ(WindowRows(shots[2])[0], "V  Needle here");
  EXPECT_EQ(MarkedCells(shots[2], 5, normal), 6) << "lines appended meanwhile\n" << shots[2].Dump();
  // Eight lines put the trailing line at 9 and the top at 9 - 6 = 3. A mark remembered by line
  // number alone would therefore show in the top row here.
  ASSERT_EQ(WindowRows(shots[3])[0], "Line 103") << "the match's line number, on view";
  for (int row = 5; row <= 18; ++row)
    EXPECT_EQ(MarkedCells(shots[3], row, normal), 0) << "a replaced file, row " << row << "\n"
                                                     << shots[3].Dump();
}

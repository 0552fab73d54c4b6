// The system log visit viewer: the time and date helpers, the cut column and the
// re-formatting, the counters, the search, the two-part window, its keys,
// printing and messages.
#include "viewers/system_log.hpp"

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

// ---- the helpers ----

struct TimeCase {
  const char* Time;
  // Minutes since midnight: 14:22 gives 14 * 60 + 22 = 862.
  int Minutes;
  // The time one minute earlier, as HH:MM with both fields padded to two digits. It wraps at
  // midnight, so 00:00 gives 23:59 and no date is involved.
  const char* Before;
};

// The two helpers run over the same times, so a field that cannot be read must count as 0 in both.
// For "1x:05" the hour becomes 0 and the minute stays 5: 5 minutes, and 00:04 before it. For
// "14:x5" the minute becomes 0, and the minute before borrows from the hour, 13:59.
TEST(SystemLogHelpers, TimeToMinutesAndMinuteBefore) {
  const TimeCase cases[] = {
      {"14:22", 862, "14:21"},
      {"14:00", 840, "13:59"},
      {"00:00", 0, "23:59"},
      {"00:01", 1, "00:00"},
      {"10:00", 600, "09:59"},
      {"23:59", 1439, "23:58"},
      {"09:10", 550, "09:09"},
      // A field that is not a number counts as 0.
      {"ab:cd", 0, "23:59"},
      {"1x:05", 5, "00:04"},
      {"14:x5", 840, "13:59"},
      {"", 0, "23:59"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(TimeToMinutes(c.Time), c.Minutes) << c.Time;
    EXPECT_EQ(MinuteBefore(c.Time), c.Before) << c.Time;
  }
}

// Date is month-day-year, as the caller's record gives it; Logged is day-month-year with the
// month's name, as the log writes it.
struct DateCase {
  const char* Date;
  const char* LogOn;
  const char* LogOff;
  const char* Logged;
};

class SystemLogDates : public support::ConsoleTest {};

// A log-on later than the log-off means that the call ran past midnight, so it was logged under
// the day before. That step back must cross months and years: 03-01-92 gives 29-Feb-92 because
// 1992 is a leap year, 03-01-91 gives 28-Feb-91, and 01-01-92 gives 31-Dec-91.
TEST_F(SystemLogDates, LogDateTakesTheDayBeforeOnlyForACallPastMidnight) {
  const DateCase cases[] = {
      {"12-24-91", "14:22", "14:50", "24-Dec-91"},
      {"12-24-91", "23:50", "00:10", "23-Dec-91"},  // ran past midnight
      {"12-24-91", "14:22", "14:22", "24-Dec-91"},  // equal times: the same day
      {"12-24-91", "00:00", "00:20", "24-Dec-91"},
      {"01-01-92", "23:59", "00:01", "31-Dec-91"},
      {"03-01-92", "23:30", "00:15", "29-Feb-92"},
      {"03-01-91", "23:30", "00:15", "28-Feb-91"},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(LogDate(c.Date, c.LogOn, c.LogOff), c.Logged)
        << c.Date << " " << c.LogOn << "-" << c.LogOff;
}

struct CutCase {
  std::string Line;
  // Counted from 1, like the screen's columns.
  int Column;
};

// Spaces before character 11 do not count, which passes over the one between date and time at 10.
// "0123456789abc def" has its space at 14, so the cut is 18. Without a space from 11 on the cut is
// 14. The right part is 72 - cut columns wide, 52 for a cut at 20 and 1 for a cut at 71, so a cut
// of 72 would leave it nothing to show.
TEST(SystemLogHelpers, CutColumnIsTheFirstSpaceFromCharacter11PlusFour) {
  const CutCase cases[] = {
      {"24-Dec-91 14:21  Night Owl online", 20},  // space at 16
      {"0123456789 abc", 15},                     // character 11 is the space
      {"0123456789abcdefghij", 14},               // no space from 11 on
      {"0123 56789", 14},                         // shorter than 11 characters
      {"", 14},
      {"0123456789abc def", 18},
      {std::string(66, 'x') + " tail", 71},  // space at 67: the last cut that leaves a column
      // Further right the right part would have no room: the cut stays at 71.
      {std::string(67, 'x') + " tail", 71},
      {std::string(89, 'x') + " tail", 71},
  };
  for (const CutCase& c : cases) EXPECT_EQ(CutColumn(c.Line), c.Column) << '"' << c.Line << '"';
}

struct ReformatCase {
  std::string Line;
  int Cut;
  std::string Stored;
};

// The first cut - 4 characters are kept, "-- " goes in behind them and the rest follows. With the
// cut at 20 the log's date, time and one space make 16 characters, so the second space of the line
// lands at stored character 20. A line shorter than that gets the mark at its end, without
// padding. The result stops at 255 characters: 16 + 3 + 236, so the last three of 255 letters are
// dropped.
TEST(SystemLogHelpers, ReformattingPutsTheMarkBehindCharacterCMinus4) {
  const ReformatCase cases[] = {
      {"24-Dec-91 14:21  Night Owl online", 20, "24-Dec-91 14:21 --  Night Owl online"},
      {"0123456789abcdefghij", 14, "0123456789-- abcdefghij"},
      {"short", 20, "short-- "},
      {"", 20, "-- "},
      {"0123456789abcdef", 20, "0123456789abcdef-- "},  // exactly c - 4 characters
      {std::string(255, 'a'), 20, std::string(16, 'a') + "-- " + std::string(236, 'a')},
  };
  for (const ReformatCase& c : cases)
    EXPECT_EQ(ReformatLine(c.Line, c.Cut), c.Stored) << '"' << c.Line << "\" cut " << c.Cut;
}

struct CountCase {
  const char* Line;
  // Filled by position, so these values depend on the order in which VisitCounts declares its
  // members.
  VisitCounts Counts;  // entered, deleted, downloads, uploads, private, pages
};

// The counters are independent, so one line may raise several of them. Message lines need both
// "Message" and "entered" or "deleted" somewhere in the line. "Pvt upld" raises the uploads as
// well as the private uploads, so a line holding both "Upload" and "Pvt upld" adds 2 uploads and 1
// private one.
TEST(SystemLogHelpers, EachCounterHasItsOwnCondition) {
  const CountCase cases[] = {
      {"Message #12 entered in area 1", {1, 0, 0, 0, 0, 0}},
      {"Message #9 deleted in area 2", {0, 1, 0, 0, 0, 0}},
      {"Message entered, then deleted", {1, 1, 0, 0, 0, 0}},
      {"message entered", {0, 0, 0, 0, 0, 0}},  // case matters
      {"Messages read", {0, 0, 0, 0, 0, 0}},
      {"entered the chat", {0, 0, 0, 0, 0, 0}},
      {"Download: TIDES.ZIP", {0, 0, 1, 0, 0, 0}},
      {"Upload: NEWS.TXT", {0, 0, 0, 1, 0, 0}},
      {"Pvt upld: NOTE.TXT for the sysop", {0, 0, 0, 1, 1, 0}},
      {"Upload and Pvt upld in one line", {0, 0, 0, 2, 1, 0}},
      {"Sysop paged", {0, 0, 0, 0, 0, 1}},
      {"Sysop paged during a Download and an Upload", {0, 0, 1, 1, 0, 1}},
      {"", {0, 0, 0, 0, 0, 0}},
  };
  for (const CountCase& c : cases) {
    // New for each case, so that the counts of one line do not run into the next.
    VisitCounts counts;
    CountLine(counts, c.Line);
    const VisitCounts& want = c.Counts;
    EXPECT_EQ(counts.MessagesEntered, want.MessagesEntered) << c.Line;
    EXPECT_EQ(counts.MessagesDeleted, want.MessagesDeleted) << c.Line;
    EXPECT_EQ(counts.Downloads, want.Downloads) << c.Line;
    EXPECT_EQ(counts.Uploads, want.Uploads) << c.Line;
    EXPECT_EQ(counts.PrivateUploads, want.PrivateUploads) << c.Line;
    EXPECT_EQ(counts.SysopPages, want.SysopPages) << c.Line;
  }
}

// ---- the viewer ----

const std::string Opening(60, '*');

// Nine characters of date, a space, five of time and two spaces: the first space from character 11
// on is at 16, so these lines are cut at 20. The name must stand directly before " online" or the
// viewer does not take the line for a visit.
std::string Visit(const std::string& name, const std::string& time,
                  const std::string& date = "24-Dec-91") {
  return date + " " + time + "  " + name + " online at 2400 baud";
}

// Has the same first 17 characters as a visit line, so the text starts at character 18. The mark
// moves it to stored character 21, the first one the right part shows at screen column 24.
std::string Event(const std::string& text) {
  return "24-Dec-91 14:25  " + text;
}

// A line after a visit's closing line, so that the closing line is not the file's last.
const std::string Later = "24-Dec-91 16:00  the next call";

// Stored as the viewer keeps the lines of a visit with the cut at 20.
std::string Stored(const std::string& line) {
  // Holds only for visits whose first line is cut at 20, as those made by Visit are. A visit line
  // of another shape needs ReformatLine with its own cut.
  return ReformatLine(line, 20);
}

// The defaults fit Visit("Night Owl", "14:22"), so a test names only what differs. The date is
// written month first here and day first in the log.
struct Caller {
  std::string Date = "12-24-91";
  std::string LogOn = "14:22";
  std::string LogOff = "14:50";
  std::string Name = "Night Owl";
};

// Each test writes its own SYSTEM.LOG, or none, and runs the viewer on scripted keys against a
// fixed clock.
class SystemLogViewer : public viewers_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // The printed header carries this date and time, so Header() has to be changed together with
    // it.
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    screen::ClockMinute = 30;  // the clock has been drawn this minute
  }
  std::function<void()> View(const Caller& caller = {}) {
    // The caller is captured by value, because the function returned is run after the parameter,
    // often a temporary, is gone.
    return [caller] { ViewSystemLog(caller.Date, caller.LogOn, caller.LogOff, caller.Name); };
  }
  // The lines the viewer loaded and shows, as Alt-A prints them.
  std::vector<std::string> Loaded(const Caller& caller = {}) {
    // Emptied first, so that the lines read back below come from this run's Alt-A alone.
    platform::test::PrinterBytes().clear();
    std::vector<Shot> shots = RunWithShots(View(caller), {{screen::KeyAltA, screen::KeyEsc}});
    std::vector<std::string> lines = PrintedLines();
    // A print job is the header, an empty line, the visit's lines and a closing empty line. Fewer
    // than three lines means that nothing was printed, and the range below would then run outside
    // the vector; the text returned instead makes the comparison fail readably.
    if (lines.size() < 3) return {"(nothing printed)"};
    return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
  }
  // The first line of a print job. The date and time are those SetUp gives the clock, not those of
  // the call.
  std::string Header() const {
    return "+++ TOV v1.20 + " + Root + "/SYSTEM.LOG + 12-24-91 14:30 +++";
  }
};

// One log, one caller and the lines of the visit that must be found in it. Block holds the lines
// as they stand in the file after any cut to length, without the "-- " mark, which the test adds.
struct SearchCase {
  const char* Name;
  std::vector<std::string> Log;
  Caller Call;
  std::vector<std::string> Block;  // as read from the file; empty: not found
};

class SystemLogSearch : public SystemLogViewer, public ::testing::WithParamInterface<SearchCase> {};

// An expected visit is checked through what Alt-A prints, so its lines are compared whole and not
// just as far as the window shows them. A visit not found is checked by the message on the first
// row of the window.
TEST_P(SystemLogSearch, FindsTheRightVisitOrSaysSo) {
  const SearchCase& c = GetParam();
  WriteLines("SYSTEM.LOG", c.Log);
  if (c.Block.empty()) {
    std::vector<Shot> shots = RunWithShots(View(c.Call), {{screen::KeyEsc}});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].Text(5, 5, 26), "Information not found!") << shots[0].Dump();
    return;
  }
  std::vector<std::string> stored;
  // One cut serves the whole visit. It is taken from the visit line's first 100 characters and
  // applied to each line, wherever that line's own spaces are.
  for (const std::string& line : c.Block)
    stored.push_back(ReformatLine(line, CutColumn(c.Block[0].substr(0, 100))));
  EXPECT_EQ(Loaded(c.Call), stored);
}

// Keeps the default name, so that only the times and the date decide the match.
Caller At(const std::string& date, const std::string& logOn, const std::string& logOff) {
  Caller caller;
  caller.Date = date;
  caller.LogOn = logOn;
  caller.LogOff = logOff;
  return caller;
}

// The line after an opening line is the one candidate, and it is used up whether it fits or not.
// With two opening lines in a row the second is the candidate, fails, and the visit behind it is
// missed; a third one opens again and the visit is found. A candidate fits when it holds the
// logged date, the log-on time or the minute before it, and the name followed by " online". Later
// in these logs keeps the closing line from being the file's last, which would be shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemLogSearch,
    ::testing::Values(
        SearchCase{"the log-on minute itself",
                   {Opening, Visit("Night Owl", "14:22"), Event("Bulletin 1 read"), Opening, Later},
                   {},
                   {Visit("Night Owl", "14:22"), Event("Bulletin 1 read")}},
        SearchCase{"the minute before",
                   {Opening, Visit("Night Owl", "14:21"), Event("a"), Opening, Later},
                   {},
                   {Visit("Night Owl", "14:21"), Event("a")}},
        SearchCase{"the minute before at MM 00",
                   {Opening, Visit("Night Owl", "13:59"), Event("a"), Opening, Later},
                   At("12-24-91", "14:00", "14:30"),
                   {Visit("Night Owl", "13:59"), Event("a")}},
        SearchCase{"the minute before at midnight keeps the date",
                   {Opening, Visit("Night Owl", "23:59"), Event("a"), Opening, Later},
                   At("12-24-91", "00:00", "00:20"),
                   {Visit("Night Owl", "23:59"), Event("a")}},
        SearchCase{"two minutes early is another call",
                   {Opening, Visit("Night Owl", "14:20"), Event("a"), Opening, Later},
                   {},
                   {}},
        SearchCase{"a call past midnight is logged under the day before",
                   {Opening, Visit("Night Owl", "23:50", "24-Dec-91"), Event("a"), Opening, Later},
                   At("12-25-91", "23:50", "00:10"),
                   {Visit("Night Owl", "23:50", "24-Dec-91"), Event("a")}},
        SearchCase{"the day itself is not taken for a call past midnight",
                   {Opening, Visit("Night Owl", "23:50", "25-Dec-91"), Event("a"), Opening, Later},
                   At("12-25-91", "23:50", "00:10"),
                   {}},
        SearchCase{"equal times are the same day",
                   {Opening, Visit("Night Owl", "14:22"), Opening, Later},
                   At("12-24-91", "14:22", "14:22"),
                   {Visit("Night Owl", "14:22")}},
        SearchCase{"another date",
                   {Opening, Visit("Night Owl", "14:22", "23-Dec-91"), Event("a"), Opening, Later},
                   {},
                   {}},
        SearchCase{"of two visits the first is shown",
                   {Opening, Visit("Night Owl", "14:22"), Event("first"), Opening,
                    Visit("Night Owl", "14:22"), Event("second"), Opening, Later},
                   {},
                   {Visit("Night Owl", "14:22"), Event("first")}},
        SearchCase{"an opening line after an opening line is only the candidate",
                   {Opening, Opening, Visit("Night Owl", "14:22"), Event("a"), Opening, Later},
                   {},
                   {}},
        SearchCase{
            "a third opening line opens again",
            {Opening, Opening, Opening, Visit("Night Owl", "14:22"), Event("a"), Opening, Later},
            {},
            {Visit("Night Owl", "14:22"), Event("a")}},
        SearchCase{"the candidate is consumed",
                   {Opening, Event("Event: nightly maintenance"), Visit("Night Owl", "14:22"),
                    Event("a"), Opening, Later},
                   {},
                   {}},
        SearchCase{"a visit line without an opening line",
                   {Visit("Night Owl", "14:22"), Event("a"), Opening, Later},
                   {},
                   {}},
        SearchCase{
            "the name must be followed by \" online\"",
            {Opening, "24-Dec-91 14:22  Night Owl logged on, online at 2400", Opening, Later},
            {},
            {}},
        SearchCase{"the name is compared with its case",
                   {Opening, Visit("night owl", "14:22"), Opening, Later},
                   {},
                   {}},
        SearchCase{"other callers' visits are passed over",
                   {Opening, Visit("Early Bird", "14:22"), Event("b"), Opening,
                    Visit("Night Owl", "14:22"), Event("a"), Opening, Later},
                   {},
                   {Visit("Night Owl", "14:22"), Event("a")}},
        SearchCase{"an opening line as the last line has no candidate",
                   {Visit("Night Owl", "14:22"), Opening, Later},
                   {},
                   {}},
        SearchCase{"an empty log", {}, {}, {}},
        // The end of the file raises the limit even when the line that ended the
        // block is the file's last line: that line is shown then.
        SearchCase{"a closing line that is the file's last line is shown",
                   {Opening, Visit("Night Owl", "14:22"), Event("a"), Opening},
                   {},
                   {Visit("Night Owl", "14:22"), Event("a"), Opening}},
        SearchCase{"a block that reaches the end of the file shows its last line",
                   {Opening, Visit("Night Owl", "14:22"), Event("a"), Event("b")},
                   {},
                   {Visit("Night Owl", "14:22"), Event("a"), Event("b")}},
        SearchCase{"a visit line as the last line",
                   {Opening, Visit("Night Owl", "14:22")},
                   {},
                   {Visit("Night Owl", "14:22")}},
        SearchCase{"an empty line inside the block",
                   {Opening, Visit("Night Owl", "14:22"), "", Event("a"), Opening, Later},
                   {},
                   {Visit("Night Owl", "14:22"), "", Event("a")}},
        // With the cut at 20 the stored characters 22-24 are characters 19-21 of the
        // line as read: stars at 18-20 do not end the block, stars at 19-21 do.
        SearchCase{"the block ends where the stored line has *** at 22-24",
                   {Opening, Visit("Night Owl", "14:22"), "24-Dec-91 14:25  *** not the end",
                    "24-Dec-91 14:26   *** the end", Event("after")},
                   {},
                   {Visit("Night Owl", "14:22"), "24-Dec-91 14:25  *** not the end"}},
        SearchCase{"a visit line with no space from character 11 is cut at 14",
                   {Opening, "X online14:2224-Dec-91", "0123456789abcdef", Opening, Later},
                   [] {
                     // A short name leaves the visit line with one space, at character 2, before
                     // the search for the cut begins. Both lines are therefore cut at 14, and
                     // "0123456789abcdef" is stored as "0123456789-- abcdef".
                     Caller caller;
                     caller.Name = "X";
                     return caller;
                   }(),
                   {"X online14:2224-Dec-91", "0123456789abcdef"}},
        SearchCase{"lines are searched over their first 100 characters",
                   {std::string(17, '-') + "***" + std::string(120, '-'),
                    Visit("Night Owl", "14:22") + std::string(150, '.'), std::string(300, 'b'),
                    Opening, Later},
                   {},
                   {(Visit("Night Owl", "14:22") + std::string(150, '.')).substr(0, 100),
                    std::string(255, 'b')}},
        SearchCase{"what lies beyond character 100 is not searched",
                   {Opening, std::string(95, '.') + Visit("Night Owl", "14:22"), Opening, Later},
                   {},
                   {}}),
    viewers_test::CaseName());

// A visit of Night Owl with one of each kind of event, then the next caller's.
std::vector<std::string> NightOwlLog() {
  // The visit is logged at 14:21 while the default caller logged on at 14:22, so it is found by
  // the minute before. Its five lines give one message, one download and one page. The upload
  // belongs to the caller before it, so the uploads must stay 0. The line of stars behind the
  // visit closes it and is not shown.
  return {Opening,
          Visit("Early Bird", "14:02"),
          Event("Upload: EARLY.ZIP"),
          Opening,
          Visit("Night Owl", "14:21"),
          "24-Dec-91 14:25  Message #12 entered in area 1",
          "24-Dec-91 14:30  Download: TIDES.ZIP (120 KB)",
          "24-Dec-91 14:41  Sysop paged",
          "24-Dec-91 14:50  Night Owl offline",
          Opening,
          Visit("Someone Else", "15:00")};
}

const std::string Blank80(80, ' ');
// Two blank columns, the frame's edge at column 3, 74 blanks, the other edge at 78 and two more
// blanks: 80 columns.
const std::string EmptyRow = "  │" + std::string(74, ' ') + "│  ";

// The frame glyphs are several bytes long in a string, so std::string(count, c) cannot repeat
// them.
std::string Line(const std::string& glyph, int count) {
  return viewers_test::Repeat(glyph, count);
}

// A row of the window: the left part (18 columns), the unshown column, the right part.
std::string WindowRow(const std::string& left, const std::string& right) {
  // The left part fills columns 5 to 22, column 23 stays blank and the right part starts at 24.
  // The lengths are bytes and the subtraction is unsigned, so left may have at most 18 and right
  // at most 52 plain characters; a longer one would wrap to a huge count.
  std::string row = "  │ " + left + std::string(18 - left.size(), ' ') + " " + right;
  return row + std::string(75 - 4 - 18 - 1 - right.size(), ' ') + "  │  ";
}

// Checks every row of the window for a visit shorter than it, then the colours. An attribute byte
// holds the background in its high half and the foreground in its low one, so 0x1F is white on
// blue and 0x1E yellow on blue.
TEST_F(SystemLogViewer, GoldenScreenInColour) {
  WriteLines("SYSTEM.LOG", NightOwlLog());
  // RunWithShots takes a picture at each stop before it sends that stop's keys, so the first
  // picture shows the window as it opened and the last group of keys has to end the viewer.
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& shot = shots[0];
  EXPECT_TRUE(ShowsRows(shot, 1,
                        {Blank80, Blank80, "  ┌──────┤ System Log ├" + Line("─", 54) + "┐  ",
                         EmptyRow, WindowRow("24-Dec-91 14:21 --", "Night Owl online at 2400 baud"),
                         WindowRow("24-Dec-91 14:25 --", "Message #12 entered in area 1"),
                         WindowRow("24-Dec-91 14:30 --", "Download: TIDES.ZIP (120 KB)"),
                         WindowRow("24-Dec-91 14:41 --", "Sysop paged"),
                         WindowRow("24-Dec-91 14:50 --", "Night Owl offline")}));
  // Row 10 is where the closing line of stars would stand; it stays empty because that line lies
  // at the limit of the visit.
  for (int row = 10; row <= 19; ++row) EXPECT_TRUE(ShowsRows(shot, row, {EmptyRow}));
  EXPECT_TRUE(ShowsRows(
      shot, 20,
      {"  └──" + std::string(" From 14:22 to 14:50 in 12-24-91 the caller was Night Owl") +
           std::string(13, ' ') + "──┘  ",
       Blank80,
       "      Messages 1 (del 0) --- Downloads 1 --- Uploads 0 (pvt 0) --- Pages 1" +
           std::string(6, ' '),
       Blank80, Blank80}));

  // Frame white on blue, title black on blue, the mended top edge white on blue.
  EXPECT_TRUE(AttrsAre(shot, 3, 3, 10, 0x1F));
  // The title with the blank on either side of it, 12 columns; the frame's glyphs that enclose it
  // at 10 and 23 keep the frame's colour.
  EXPECT_TRUE(AttrsAre(shot, 3, 11, 22, 0x10));
  EXPECT_TRUE(AttrsAre(shot, 3, 23, 78, 0x1F));
  for (int row = 5; row <= 18; ++row) {
    EXPECT_TRUE(AttrsAre(shot, row, 3, 22, 0x1F));  // the left part white
    // The blank column between the parts belongs to the left one in colour.
    EXPECT_TRUE(AttrsAre(shot, row, 23, 23, 0x1F));
    EXPECT_TRUE(AttrsAre(shot, row, 24, 75, 0x1E));  // the right part yellow
    EXPECT_TRUE(AttrsAre(shot, row, 76, 78, 0x1F));
    // The shadow lies two columns to the right of the frame and one row below it, so it covers 79
    // and 80 here and starts at column 5 on row 21.
    EXPECT_TRUE(AttrsAre(shot, row, 79, 80, 0x08));  // the shadow
  }
  // The bottom edge: white on cyan from column 6 to 75.
  EXPECT_TRUE(AttrsAre(shot, 20, 3, 5, 0x1F));
  // The whole width of 70 columns, the blanks behind a short name included.
  EXPECT_TRUE(AttrsAre(shot, 20, 6, 75, 0x3F));
  EXPECT_TRUE(AttrsAre(shot, 20, 76, 78, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 21, 1, 4, 0x07));
  EXPECT_TRUE(AttrsAre(shot, 21, 5, 80, 0x08));
  // The counts line: labels brown, counts that are not 0 yellow, zeros brown.
  EXPECT_TRUE(AttrsAre(shot, 22, 1, 2, 0x07));
  // The columns below hold only while each count has one digit, since a longer one pushes the rest
  // of the line to the right.
  EXPECT_TRUE(AttrsAre(shot, 22, 3, 6, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 22, 7, 15, 0x16));   // "Messages "
  EXPECT_TRUE(AttrsAre(shot, 22, 16, 16, 0x1E));  // 1
  EXPECT_TRUE(AttrsAre(shot, 22, 17, 22, 0x16));  // " (del "
  EXPECT_TRUE(AttrsAre(shot, 22, 23, 23, 0x16));  // 0
  EXPECT_TRUE(AttrsAre(shot, 22, 40, 40, 0x1E));  // downloads 1
  EXPECT_TRUE(AttrsAre(shot, 22, 54, 54, 0x16));  // uploads 0
  EXPECT_TRUE(AttrsAre(shot, 22, 74, 74, 0x1E));  // pages 1
  EXPECT_TRUE(AttrsAre(shot, 22, 75, 78, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 22, 79, 80, 0x07));

  // Esc gives back the screen as it was.
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
  EXPECT_TRUE(support::AttrsAre(5, 1, 80, 0x07));
}

// Without colour the parts of the window look alike, so the tests on the attributes are about
// which texts switch high intensity on and off.
TEST_F(SystemLogViewer, MonochromeUsesIntensityOnly) {
  support::FreshConsole(false);
  // Set once more for the new console, so that the clock is not drawn into these pictures.
  screen::ClockMinute = 30;
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& shot = shots[0];
  // One blank stands between the mark and the name, though the stored line has two: the right part
  // starts at stored character 21, and character 20 is not shown.
  EXPECT_EQ(shot.Text(5, 5, 52), "24-Dec-91 14:21 -- Night Owl online at 2400 baud");
  // The frame in the attribute of the start, the title in low intensity, everything
  // after the title in high intensity until the counts switch it off again.
  EXPECT_TRUE(AttrsAre(shot, 3, 3, 22, 0x07));
  EXPECT_TRUE(AttrsAre(shot, 3, 61, 74, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 20, 6, 75, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 22, 3, 6, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 22, 7, 15, 0x07));
  EXPECT_TRUE(AttrsAre(shot, 22, 16, 16, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 22, 23, 23, 0x07));
  EXPECT_TRUE(AttrsAre(shot, 22, 74, 74, 0x0F));
  for (int row = 5; row <= 18; ++row) EXPECT_TRUE(AttrsAre(shot, row, 5, 75, 0x07));
}

// Each number takes its colour by its own value, so with nothing but zeros no column of the line
// may be yellow.
TEST_F(SystemLogViewer, AllCountsZeroShowTheWholeLineInLowIntensity) {
  WriteLines("SYSTEM.LOG", {Opening, Visit("Night Owl", "14:22"), Event("Bulletin 1 read")});
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(22, 7, 74),
            "Messages 0 (del 0) --- Downloads 0 --- Uploads 0 (pvt 0) --- Pages 0");
  EXPECT_TRUE(AttrsAre(shots[0], 22, 7, 74, 0x16));
}

// The visit line names an upload, a download and a page, and none of them is counted. The uploads
// are 1 for A.ZIP, 1 for B.TXT and 2 for the line holding both words, 4 in all, 2 of them private.
// The one message entered and the one download come from the last line, whose stars end the visit.
TEST_F(SystemLogViewer, CountsLookAtEveryLineAfterTheVisitLineTheClosingLineIncluded) {
  WriteLines("SYSTEM.LOG",
             {Opening, "24-Dec-91 14:22  Night Owl online, Upload Download Sysop paged",
              Event("Upload: A.ZIP"), Event("Pvt upld: B.TXT"), Event("Upload and Pvt upld"),
              Event("Message #1 deleted"), "24-Dec-91 14:50   *** Message entered, Download"});
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(22, 7, 74),
            "Messages 1 (del 1) --- Downloads 1 --- Uploads 4 (pvt 2) --- Pages 0");
}

// A caller still on line: the lines the BBS adds to the visit come into the
// window and the counts are counted again; once a closing line ended the
// block, what follows it is another call's.
TEST_F(SystemLogViewer, AVisitStillBeingWrittenGrowsAndIsCountedAgain) {
  // Ends without a closing line, so the visit is still open when the viewer loads it.
  std::vector<std::string> log = {Opening, Visit("Night Owl", "14:22"), Event("Download: A.ZIP")};
  WriteLines("SYSTEM.LOG", log);
  auto add = [&](std::vector<std::string> lines) {
    // The log is captured by reference, so each step adds to what the step before wrote; the added
    // lines are copied, because the step runs later. The file is written whole before the change
    // is signalled, so the viewer finds the new lines when it looks.
    return [this, &log, lines] {
      log.insert(log.end(), lines.begin(), lines.end());
      WriteLines("SYSTEM.LOG", log);
      platform::test::SignalFileChanged("SYSTEM.LOG");
    };
  };
  // The first step does nothing, which gives a picture of the visit before it grows. The third
  // adds the closing line together with a download of the next call, all in one change.
  std::vector<Shot> shots = viewers_test::RunSteps(
      View(), {[] {}, add({Event("Upload: B.ZIP"), Event("Sysop paged")}),
               add({"24-Dec-91 14:50   *** Night Owl offline", Event("Download: C.ZIP")})});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].Text(22, 7, 74),
            "Messages 0 (del 0) --- Downloads 1 --- Uploads 0 (pvt 0) --- Pages 0");
  EXPECT_EQ(shots[1].Text(22, 7, 74),
            "Messages 0 (del 0) --- Downloads 1 --- Uploads 1 (pvt 0) --- Pages 1");
  EXPECT_EQ(shots[1].Text(8, 24, 34), "Sysop paged");
  // Still one download: C.ZIP follows the closing line and must not be counted.
  EXPECT_EQ(shots[2].Text(22, 7, 74),
            "Messages 0 (del 0) --- Downloads 1 --- Uploads 1 (pvt 0) --- Pages 1");
  EXPECT_EQ(shots[2].Text(10, 24, 30), "       ") << "the next call is not in the visit";
}

// The text before the name takes 48 of the edge's 70 columns. A name of 21 characters ends at
// column 74 and leaves one blank before the frame goes on, so the last four letters of this one
// are lost.
TEST_F(SystemLogViewer, TheBottomEdgeCutsTheNameAt21) {
  Caller caller;
  caller.Name = "Bartholomew Finchley-Hart";
  WriteLines("SYSTEM.LOG", {Opening, Visit(caller.Name, "14:22")});
  std::vector<Shot> shots = RunWithShots(View(caller), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(20, 1, 80),
            "  └── From 14:22 to 14:50 in 12-24-91 the caller was "
            "Bartholomew Finchley- ──┘  ");
}

// No log is written here. The first two keys must be ignored, since only Enter at the end closes
// the message; if one of them closed it, the screen would be given back too early.
TEST_F(SystemLogViewer, AMissingLogIsToldInsideTheFrame) {
  std::vector<Shot> shots = RunWithShots(View(), {{'x', screen::KeyAltA, screen::KeyEnter}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& shot = shots[0];
  EXPECT_EQ(shot.Text(5, 3, 27), "│ SYSTEM.LOG not found!  ");
  // 0x9E is 0x1E, yellow on blue, with the top bit set for blinking.
  EXPECT_TRUE(AttrsAre(shot, 5, 5, 25, 0x9E));  // yellow on blue, blinking
  // The top edge is whole; the bottom edge tells whose call it was.
  EXPECT_EQ(shot.Text(3, 61, 78), Line("─", 17) + "┐");
  // This text is made from the caller's data alone, so it needs no log.
  EXPECT_EQ(shot.Text(20, 6, 37), " From 14:22 to 14:50 in 12-24-91");
  // Only Enter or Esc closes it; other keys do nothing, nothing is printed.
  EXPECT_TRUE(platform::test::PrinterBytes().empty());
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
}

// The log has a visit at the right minute, but of another caller, so the search reads the file to
// its end without a match. The frame is whole by then and the row for the counts stays blank.
TEST_F(SystemLogViewer, NoVisitIsToldAfterTheTopEdgeIsMended) {
  WriteLines("SYSTEM.LOG", {Opening, Visit("Early Bird", "14:22")});
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(3, 56, 80), Line("─", 22) + "┐  ");
  EXPECT_TRUE(AttrsAre(shots[0], 3, 61, 74, 0x1F));
  EXPECT_EQ(shots[0].Text(5, 5, 26), "Information not found!");
  EXPECT_TRUE(AttrsAre(shots[0], 5, 5, 26, 0x9E));
  EXPECT_EQ(shots[0].Text(22, 1, 80), Blank80);  // no counts
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
}

TEST_F(SystemLogViewer, TheClockRunsWhileTheViewerWaits) {
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots = RunWithShots(View(), {{}, {screen::KeyEsc}}, [](std::size_t stop) {
    // The minute now differs from ClockMinute, which SetUp made equal to the clock so that the
    // first picture shows none.
    if (stop == 0) platform::test::Clock().Minute = 31;  // the next poll draws the clock
  });
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].Text(25, 63, 78), std::string(16, ' '));
  EXPECT_EQ(shots[1].Text(25, 63, 78), "24.12      14:31");
  EXPECT_TRUE(AttrsAre(shots[1], 25, 63, 67, 0x74));
}

// Scrolling a visit longer than the window and wider than the right part.
class SystemLogScrolling : public SystemLogViewer {
 protected:
  void SetUp() override {
    SystemLogViewer::SetUp();
    std::vector<std::string> log = {Opening, Visit("Night Owl", "14:22")};
    for (int i = 1; i <= 30; ++i) log.push_back(Event("event " + std::to_string(i)));
    // 17 characters before the text, 80 letters and END make the 100; the mark brings the stored
    // line to 103.
    log.push_back(Event(std::string(80, 'w') + "END"));  // 100 characters
    log.push_back(Opening);
    log.push_back(Later);
    WriteLines("SYSTEM.LOG", log);
  }
  // The right part's text on a row.
  static std::string Right(const Shot& shot, int row) { return shot.Text(row, 24, 75); }
  static std::string Left(const Shot& shot, int row) { return shot.Text(row, 5, 22); }
};

// The window has 14 rows, but a page moves it by 7. From position 1 PgDn goes to 8, event 7; Down
// and two times Up lead to 7, event 6. Five pages on would be 42, so the move stops at 33, and one
// page back is 26, event 25.
TEST_F(SystemLogScrolling, PagesOfSevenAndTheEnds) {
  using namespace screen;
  std::vector<Shot> shots = RunWithShots(View(), {{KeyPgDn},
                                                  {KeyDown},
                                                  {KeyUp, KeyUp},
                                                  {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn},
                                                  {KeyPgUp},
                                                  {KeyEnd},
                                                  {KeyHome},
                                                  {KeyPgUp, KeyUp},
                                                  {KeyEsc}});
  ASSERT_EQ(shots.size(), 9u);
  // The first nine characters of the top row tell which line is there; picture i shows the result
  // of the keys at stop i - 1.
  auto top = [&](std::size_t i) { return Right(shots[i], 5).substr(0, 9); };
  EXPECT_EQ(top(0), "Night Owl");
  EXPECT_EQ(top(1), "event 7  ");  // PgDn: 7 lines
  EXPECT_EQ(top(2), "event 8  ");
  EXPECT_EQ(top(3), "event 6  ");
  // Position 33 is the closing opening line: the last node, at the limit, not drawn.
  EXPECT_EQ(top(4), std::string(9, ' '));
  EXPECT_EQ(shots[4].Text(5, 5, 75), std::string(71, ' '));
  EXPECT_EQ(top(5), "event 25 ");  // PgUp from position 33 to 26
  EXPECT_EQ(shots[5].Text(5, 5, 22), "24-Dec-91 14:25 --");
  EXPECT_EQ(shots[6].Text(5, 5, 75), std::string(71, ' '));  // End: the window is empty
  EXPECT_EQ(top(7), "Night Owl");                            // Home
  EXPECT_EQ(top(8), "Night Owl");                            // nothing above the head
  for (const Shot& shot : shots) EXPECT_TRUE(AttrsAre(shot, 5, 79, 80, 0x08));
}

// Steps of five do not meet the bounds evenly, so the last one is cut short at either end: 33, 28,
// then five more steps to 3, then 1 and not -2; back by 6 and 31 to 33 and not 36, where another
// Right changes nothing.
TEST_F(SystemLogScrolling, LeftAndRightMoveByFiveWithinTheBound) {
  using namespace screen;
  // L = 100 and c = 20: RightBound = 104 - 71 = 33. End sets the column to it;
  // PgUp brings the long line (position 32) to row 11.
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeyEnd, KeyPgUp},
                            {KeyLeft},
                            {KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft},
                            {KeyLeft},
                            {KeyRight},
                            {KeyRight, KeyRight, KeyRight, KeyRight, KeyRight},
                            {KeyRight},
                            {KeyRight},
                            {KeyEsc}});
  ASSERT_EQ(shots.size(), 9u);
  const std::string stored = Stored(Event(std::string(80, 'w') + "END"));
  ASSERT_EQ(stored.size(), 103u);
  // With ColumnOffset n the right part starts at stored character 20 + n.
  auto shown = [&](std::size_t offset) {
    // The start is held to the text's length because substr throws beyond it. At column 33 it is
    // index 52, which leaves 51 of the 103 characters, and the last column is filled with a blank.
    std::string part = stored.substr(std::min(stored.size(), 20 + offset - 1), 52);
    return part + std::string(52 - part.size(), ' ');
  };
  // The first value only fills the place of the picture taken before any key, which the loop
  // passes over.
  const std::size_t offsets[] = {0, 33, 28, 3, 1, 6, 31, 33, 33};
  for (std::size_t i = 1; i < 9; ++i) {
    EXPECT_EQ(Right(shots[i], 11), shown(offsets[i])) << "stop " << i;
    EXPECT_EQ(Left(shots[i], 11), "24-Dec-91 14:25 --") << "stop " << i;
  }
  // At the bound the text's last character stands one column before the part's end.
  EXPECT_EQ(shots[1].Text(11, 73, 75), "ND ");
}

TEST_F(SystemLogScrolling, AfterRightOnlyTheRightPartIsDrawnAgain) {
  using namespace screen;
  // Marks on the left part stay when only the column changes; a move of the
  // top line draws both parts.
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeyRight}, {KeyDown}, {KeyEsc}}, [](std::size_t stop) {
        // A cell is two bytes, the character and then its attribute, and a row of 80 cells is 160
        // bytes. This puts the mark on row 5, column 5, straight into the screen's memory, where
        // only a new drawing of the left part can remove it.
        if (stop == 0) platform::ScreenMemory[(5 - 1) * 160 + (5 - 1) * 2] = '#';
      });
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].Char(5, 5), '#');
  EXPECT_EQ(shots[2].Text(5, 5, 22), "24-Dec-91 14:25 --");
}

// The longest line has 46 characters, so the bound, reckoned as length + 4 - 71, would be -21. It
// must not fall below 1: Right and End leave the column there, and after Home the right part still
// begins with the name.
TEST_F(SystemLogViewer, RightWithNothingWiderStaysAtTheFirstColumn) {
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots =
      RunWithShots(View(), {{screen::KeyRight, screen::KeyEnd, screen::KeyHome}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].Text(5, 24, 52), "Night Owl online at 2400 baud");
}

// The first stop opens the box. The x at the second closes it and must do nothing else, and the
// keys at the third have no meaning in the window, so the last two pictures must equal the first.
TEST_F(SystemLogViewer, HelpBoxAndTheKeysThatDoNothing) {
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots = RunWithShots(
      View(), {{'?'}, {'x'}, {viewers_test::ScrollLockKey, 'z', screen::KeyDel}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 4u);
  const Shot& help = shots[1];
  const std::string inside = std::string(45, ' ');
  EXPECT_EQ(help.Text(13, 17, 63), "┌" + Line("─", 45) + "┐");
  EXPECT_EQ(help.Text(14, 17, 63), "│" + inside + "│");
  auto textRow = [&](const std::string& text) {
    // One blank before the text and filling up to 44 after it make the 45 columns inside the box.
    // The length is in bytes, so this serves plain text only; the row with the arrows is written
    // out with its own count of blanks.
    return "│ " + text + std::string(44 - text.size(), ' ') + "│";
  };
  EXPECT_EQ(help.Text(15, 17, 63), textRow("Alt-A -- Print the whole system log"));
  EXPECT_EQ(help.Text(16, 17, 63), textRow("Alt-N -- Send form feed to printer"));
  EXPECT_EQ(help.Text(17, 17, 63), textRow("Alt-P -- Print this page of system log"));
  EXPECT_EQ(help.Text(18, 17, 63), textRow("Alt-U -- Add name to \"users to update\" list"));
  EXPECT_EQ(help.Text(19, 17, 63), "│" + inside + "│");
  EXPECT_EQ(help.Text(20, 17, 63), textRow("Keys to scroll system log window:"));
  EXPECT_EQ(help.Text(21, 17, 63), "│ ↑ ↓ ← → Home End PgUp PgDn" + std::string(18, ' ') + "│");
  EXPECT_EQ(help.Text(22, 17, 63), textRow("/ n N -- Search, next and previous"));
  EXPECT_EQ(help.Text(23, 17, 63), "└" + Line("─", 45) + "┘");
  EXPECT_TRUE(AttrsAre(help, 22, 19, 52, 0x1B));
  EXPECT_TRUE(AttrsAre(help, 13, 17, 63, 0x19));
  EXPECT_TRUE(AttrsAre(help, 14, 18, 62, 0x19));
  EXPECT_TRUE(AttrsAre(help, 15, 19, 53, 0x1B));
  EXPECT_TRUE(AttrsAre(help, 21, 19, 44, 0x1B));
  // The box's shadow has the same offset as the window's: one row down and two columns to the
  // right.
  EXPECT_TRUE(AttrsAre(help, 24, 19, 65, 0x08));
  EXPECT_TRUE(AttrsAre(help, 14, 64, 65, 0x08));
  // Any key closes it and the window is as before; unknown keys change nothing.
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
  EXPECT_EQ(shots[3].Memory, shots[0].Memory);
}

// Alt-P prints from the line at the top of the window, so after two times Down the second job
// starts at the third line. Alt-A starts at the visit's first line wherever the window stands, and
// leaves the window there. Alt-N sends a single form feed.
TEST_F(SystemLogViewer, PrintsThePageTheWholeAndAFormFeed) {
  using namespace screen;
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots = RunWithShots(
      View(), {{KeyAltP}, {KeyDown, KeyDown, KeyAltP}, {KeyAltA}, {KeyAltN}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 5u);
  const std::vector<std::string> block = {
      Stored(Visit("Night Owl", "14:21")), Stored("24-Dec-91 14:25  Message #12 entered in area 1"),
      Stored("24-Dec-91 14:30  Download: TIDES.ZIP (120 KB)"),
      Stored("24-Dec-91 14:41  Sysop paged"), Stored("24-Dec-91 14:50  Night Owl offline")};
  // The bytes of one job: the header and an empty line, the stored lines from the given one to the
  // visit's end, then an empty line. A page reaches the visit's end here because five lines fit
  // into the window.
  auto job = [&](std::size_t from) {
    std::string bytes = Header() + "\r\n\r\n";
    for (std::size_t i = from; i < block.size(); ++i) bytes += block[i] + "\r\n";
    return bytes + "\r\n";
  };
  // The closing line sits at the limit: neither page nor whole prints it.
  EXPECT_EQ(platform::test::PrinterBytes(), job(0) + job(2) + job(0) + "\f");
  // The notice is gone again after every print: the screens between are the window's.
  EXPECT_EQ(shots[1].Memory, shots[0].Memory);
  EXPECT_EQ(shots[2].Text(5, 24, 75).substr(0, 8), "Download");
  EXPECT_EQ(shots[3].Memory, shots[2].Memory);
  EXPECT_EQ(shots[4].Memory, shots[2].Memory);
}

// Both ways to the printer are tried, a page and a form feed. Each failure must wait for a key,
// give the window back exactly and send no byte, and the viewer must then still scroll.
TEST_F(SystemLogViewer, AFailingPrinterIsToldAndTheViewerGoesOn) {
  using namespace screen;
  WriteLines("SYSTEM.LOG", NightOwlLog());
  // Stays in force for the rest of the test, so the form feed fails as the page did.
  platform::test::FailPrinter("cannot open /dev/usb/lp0: No such device");
  std::vector<Shot> shots =
      RunWithShots(View(), {{KeyAltP}, {KeyEnter}, {KeyAltN}, {KeyEnter}, {KeyDown}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 6u);
  // Over the printing notice: the message box with the printer's reason.
  EXPECT_EQ(shots[1].Text(7, 27, 53), "Please wait while printing.");
  EXPECT_NE(shots[1].Text(12).find("Printer not ready: cannot open /dev/usb/lp0: No such device"),
            std::string::npos)
      << shots[1].Dump();
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
  EXPECT_NE(shots[3].Text(12).find("Printer not ready"), std::string::npos) << shots[3].Dump();
  EXPECT_EQ(shots[4].Memory, shots[0].Memory);
  EXPECT_EQ(shots[5].Text(5, 24, 30), "Message");  // keys still work
  EXPECT_TRUE(platform::test::PrinterBytes().empty());
}

// The question comes over the window and y answers it. The name is written to the list in capitals
// on a line of its own, and the window is back as it was before the question.
TEST_F(SystemLogViewer, AltUAddsTheCallerToTheUpdateList) {
  WriteLines("SYSTEM.LOG", NightOwlLog());
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyAltU}, {'y'}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(shots[1].Dump().find("Add user to MOX.SEC? (y/N)"), std::string::npos)
      << shots[1].Dump();
  EXPECT_EQ(fixture::ReadText(Path("MOX.SEC")), "NIGHT OWL\r\n");
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
}

// A visit line whose first space lies far right: the right part keeps one column
// and nothing is drawn outside the frame.
TEST_F(SystemLogViewer, AVisitLineCutFarRightKeepsOneColumnAndTheFrame) {
  // Underscores take the place of the spaces, so the first space is at character 77 and the cut,
  // 81 by the rule, is held to 71. Date, time and name with " online" all lie within the first 100
  // characters, so the line is still found as the visit.
  const std::string visit = "24-Dec-91_14:22_" + std::string(60, '_') + " Night Owl online";
  ASSERT_EQ(CutColumn(visit), 71);
  WriteLines("SYSTEM.LOG", {Opening, visit, "24-Dec-91 14:25  short", Opening});
  // The moves to the right and to the end come before the second picture, so the frame is also
  // checked after drawing with another column and another top line.
  std::vector<Shot> shots =
      RunWithShots(View(), {{screen::KeyRight, screen::KeyEnd, screen::KeyPgUp}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  for (const Shot& shot : shots) {
    for (int row = 4; row <= 19; ++row) {
      EXPECT_EQ(shot.Text(row, 1, 4), "  │ ") << shot.Dump();
      EXPECT_EQ(shot.Text(row, 76, 80), "  │  ") << shot.Dump();
      // Rows 4 and 19 are the blank rows inside the frame; they have no right part and keep the
      // frame's white.
      EXPECT_TRUE(AttrsAre(shot, row, 75, 75, row >= 5 && row <= 18 ? 0x1E : 0x1F));
    }
  }
  // Characters 1-69 on the left, the one column of the right part at 75.
  const std::string stored = ReformatLine(visit, 71);
  // 67 characters of the line and the two dashes of the mark fill columns 5 to 73.
  EXPECT_EQ(shots[0].Text(5, 5, 73), stored.substr(0, 69));
  // Column 74 is the blank between the parts. At the first column the right part starts at stored
  // character 72, one beyond the cut, as it starts at 21 for a cut at 20.
  EXPECT_EQ(shots[0].Text(5, 74, 75), " " + stored.substr(71, 1));
}

// Download n is position n + 1. The block ends with the file, so its last line belongs to the
// visit: End puts it at the top with nothing below it, and PgUp goes back 7, to Download 2993,
// which leaves Download 3000 on row 12.
TEST_F(SystemLogViewer, AVisitOfThousandsOfLinesLoadsScrollsAndPrintsWhole) {
  using namespace screen;
  constexpr int Events = 3000;  // far beyond 8-bit positions
  std::vector<std::string> log = {Opening, Visit("Night Owl", "14:22")};
  for (int i = 1; i <= Events; ++i) log.push_back(Event("Download " + std::to_string(i)));
  WriteLines("SYSTEM.LOG", log);  // the block reaches the end of the file
  std::vector<Shot> shots = RunWithShots(View(), {{KeyEnd}, {KeyPgUp}, {KeyAltA, KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  // The four digits make the line three columns longer than with single ones, so it ends at 77.
  EXPECT_EQ(shots[0].Text(22, 7, 77),
            "Messages 0 (del 0) --- Downloads 3000 --- Uploads 0 (pvt 0) --- Pages 0");
  EXPECT_EQ(shots[1].Text(5, 24, 36), "Download 3000");
  EXPECT_EQ(shots[1].Text(6, 24, 75), std::string(52, ' '));
  EXPECT_EQ(shots[2].Text(5, 24, 36), "Download 2993");
  EXPECT_EQ(shots[2].Text(12, 24, 36), "Download 3000");
  std::vector<std::string> printed = PrintedLines();
  // The header, an empty line, the visit line and the closing empty line are the 4 added to the
  // events; event n is therefore at index 2 + n.
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(Events) + 4);
  EXPECT_EQ(printed[2], Stored(Visit("Night Owl", "14:22")));
  EXPECT_EQ(printed[3 + Events - 1], Stored(Event("Download 3000")));
  EXPECT_EQ(printed.back(), "");
}

// A read that fails after the file was found ends the program with the error.
TEST_F(SystemLogViewer, AReadThatFailsIsARunTimeError) {
  // The process's own memory reads fail at offset 0, where nothing is mapped.
  std::error_code error;
  std::filesystem::create_symlink("/proc/self/mem", Path("SYSTEM.LOG"), error);
  if (error) GTEST_SKIP() << "no symbolic link: " << error.message();
  screen::FileExists(Path("SYSTEM.LOG"));
  // The link has to open for the test to mean anything: a file that cannot be opened would be told
  // as not found inside the frame, and no read would be tried.
  if (!screen::FileFound) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  EXPECT_EQ(support::ExitCodeOf(View()), 100);
}

// A caller's name with control bytes in it (a damaged SLCALLER.BBS) shows in the
// bottom edge as their glyphs, where plain letters would stand; nothing else of
// the screen changes.
TEST_F(SystemLogViewer, ControlBytesInTheNameShowAsGlyphsInTheBottomEdge) {
  // Each name gets a new console, so both pictures start from the same screen. No log is written,
  // so the viewer shows its frame with the message that the log is missing, and Enter closes it.
  auto shotFor = [&](const std::string& name) {
    Caller caller;
    caller.Name = name;
    support::FreshConsole();
    std::vector<Shot> shots = RunWithShots(View(caller), {{screen::KeyEnter}});
    // An ASSERT returns without a value and cannot be used in a function that gives one back, so
    // the empty picture stands in when none was taken.
    EXPECT_EQ(shots.size(), 1u);
    return shots.empty() ? Shot{} : shots[0];
  };
  // Both names have 12 characters, with plain letters in one where the other has control bytes, so
  // the rest of the edge must match cell by cell. Had the carriage return and line feed moved the
  // cursor, what follows them would stand on another row.
  const Shot plain = shotFor("NightxxOwl\tx");
  const Shot data = shotFor("Night\r\nOwl\t\b");
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(data.Attr(column, row), plain.Attr(column, row)) << column << "," << row;
      // The name's 12 cells, which start at column 54 behind the 48 columns of text. Their
      // attributes are compared before this line, so only the characters are left out.
      if (row == 20 && column >= 54 && column <= 65) continue;
      EXPECT_EQ(data.Char(column, row), plain.Char(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(plain.Text(20, 54, 65), "NightxxOwl○x");
  // Code page 437 has glyphs for these bytes: 13 is the note, 10 the circle in a block, 9 the
  // circle and 8 the dot in a block.
  EXPECT_EQ(data.Text(20, 54, 65), "Night♪◙Owl○◘");
}

}  // namespace

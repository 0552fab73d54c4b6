// The error log viewer: the summary, the window that opens at the end, pages
// of 6, printing, Alt-D and the help box.
#include "viewers/error_log.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/headless.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "support/in_child.hpp"
#include "support/screen_test.hpp"
#include "viewer_fixture.hpp"
#include "viewers/viewers.hpp"

namespace {

using namespace viewers;
using viewers_test::AttrsAre;
using viewers_test::PrintedLines;
using viewers_test::Repeat;
using viewers_test::RunWithShots;
using viewers_test::Shot;
using viewers_test::ShowsRows;
namespace fs = std::filesystem;

// A line beginning with a capital V adds one error, and one beginning with a capital D gives a
// date text: from character 11 up to and including the next blank, or empty if there is no such
// blank. The last date takes each date text, even an empty one, while the first date is set only
// as long as it is empty.
TEST(ErrorSummaryValues, DateTextsAndTheErrorCount) {
  struct Case {
    const char* Name;
    std::vector<std::string> Lines;
    std::uint64_t Errors;
    const char* First;
    const char* Last;
  };
  // In "DATE=03-11-94 02:00" character 11 is the second hyphen, so the date text is "-94 ". In
  // "D123456789 rest" character 11 is itself the blank, and that one blank is a text that is not
  // empty, so the first date keeps it.
  const Case cases[] = {
      {"nothing", {}, 0, "", ""},
      {"entries",
       {"Date    : 03-02-94 02:14:07", "Version : Tarnwick 2.10", "Error   : Carrier lost", "",
        "Date    : 03-15-94 00:19:48", "Version : Tarnwick 2.10"},
       2,
       "03-02-94 ",
       "03-15-94 "},
      {"small letters are neither errors nor dates",
       {"date    : 03-02-94 02:14", "version : 2.10", "vv", "dd"},
       0,
       "",
       ""},
      {"a date line without a space empties the last date",
       {"Date    : 03-02-94 x", "Date    : 03-07-94"},
       0,
       "03-02-94 ",
       ""},
      {"and leaves the first one to the next date with a text",
       {"Date    : 03-02-94", "D", "Date    : 03-05-94 x", "Date    : 03-09-94 y"},
       0,
       "03-05-94 ",
       "03-09-94 "},
      {"the date text starts at character 11",
       {"D123456789 rest", "DATE=03-11-94 02:00"},
       0,
       " ",
       "-94 "},
      {"a V line counts whatever follows", {"V", "Version", "VERY", "V 2", " V"}, 4, "", ""},
      {"an empty line counts as nothing", {"", "", "V"}, 1, "", ""},
  };
  for (const Case& c : cases) {
    // A new summary for every case, since SummarizeLine adds to what it is given and the count and
    // dates would carry over.
    ErrorSummary summary;
    for (const std::string& line : c.Lines) SummarizeLine(summary, line);
    EXPECT_EQ(summary.ErrorCount, c.Errors) << c.Name;
    EXPECT_EQ(summary.FirstDate, c.First) << c.Name;
    EXPECT_EQ(summary.LastDate, c.Last) << c.Name;
  }
  // The blank that ends the text belongs to it, and the summary line relies on that for the space
  // after a date. A line shorter than 11 characters, or one with no blank after the date, gives an
  // empty text.
  EXPECT_EQ(DateText("Date    : 12-24-91 14:22"), "12-24-91 ");
  EXPECT_EQ(DateText("Date    :"), "");
  EXPECT_EQ(DateText("Date    : 12-24-91"), "");
}

// Twenty lines: four entries of five lines each, the last of them empty.
std::vector<std::string> TwentyLines() {
  // In each entry the Version line is the one that begins with V, so the four errors of the
  // summary come from those lines and not from the ones that begin with Error.
  std::vector<std::string> lines;
  const char* dates[] = {"03-02-94", "03-07-94", "03-11-94", "03-15-94"};
  for (int i = 0; i < 4; ++i) {
    lines.push_back(std::string("Date    : ") + dates[i] + " 02:1" + std::to_string(i) + ":07");
    lines.push_back("Version : Tarnwick 2.10, node 1");
    lines.push_back("Error   : error number " + std::to_string(i + 1));
    lines.push_back("Module  : MODULE" + std::to_string(i + 1));
    lines.push_back("");
  }
  return lines;
}

class ErrorLogViewer : public viewers_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // Printed headers contain the date and time, so the clock is fixed for the bytes to be
    // comparable; Header spells out this same moment.
    platform::test::SetClock({1991, 12, 24, 14, 30, 0});
    // Kept equal to the minute of the clock set above, so the two agree when the viewer opens. The
    // help box test moves the clock itself.
    screen::ClockMinute = 30;
  }
  static std::function<void()> View() {
    return [] { ViewErrorLog(); };
  }
  std::string Header() const {
    return "+++ TOV v1.20 + " + Root + "/ERRORS.LOG + 12-24-91 14:30 +++";
  }
  // The bytes of one print job: the header, an empty line, the lines with CR LF, and an empty line
  // that ends the job. The log's trailing line is not added here, so a caller that expects it
  // passes an empty string for it.
  std::string Job(const std::vector<std::string>& lines) const {
    std::string bytes = Header() + "\r\n\r\n";
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes + "\r\n";
  }
};

const std::string Blank80(80, ' ');

// A row of the window: the frame at 18 and 63, the text from 20 to 59.
std::string WindowRow(const std::string& text) {
  // The parts add up to a full row: 17 + 2 + 40 + 4 + 17 = 80. The text must be ASCII of at most
  // 40 characters, because the padding is an unsigned subtraction that would wrap for a longer
  // one.
  return std::string(17, ' ') + "│ " + text + std::string(40 - text.size(), ' ') + "   │" +
         std::string(17, ' ');
}

TEST_F(ErrorLogViewer, GoldenScreenOpensWithTheLastSixLines) {
  const std::vector<std::string> lines = TwentyLines();
  WriteLines("ERRORS.LOG", lines);
  // A shot is taken before its group of keys is pushed, so shots[0] is the screen as it opened,
  // and there are as many shots as groups. Each run must end with a key that leaves the viewer.
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  const Shot& shot = shots[0];
  EXPECT_TRUE(ShowsRows(
      shot, 1,
      {Blank80, Blank80,
       std::string(17, ' ') + "┌──────┤ Error Log ├" + Repeat("─", 25) + "┐" + std::string(17, ' '),
       WindowRow("")}));
  // Lines 15 to 20 in rows 1 to 6, the trailing line in row 7, nothing below.
  for (int i = 0; i < 14; ++i)
    EXPECT_TRUE(
        ShowsRows(shot, 5 + i, {WindowRow(i < 6 ? lines[static_cast<std::size_t>(14 + i)] : "")}));
  // The summary is 59 characters long and starts at column 11, so it ends at column 69 and 11
  // blanks fill the row. The attribute ranges for row 22 below split at the same columns.
  EXPECT_TRUE(
      ShowsRows(shot, 19,
                {WindowRow(""),
                 std::string(17, ' ') + "└" + Repeat("─", 44) + "┘" + std::string(17, ' '), Blank80,
                 "          From 03-02-94 to 03-15-94 there have been occured 4 errors." +
                     std::string(11, ' '),
                 Blank80, Blank80}));
  EXPECT_TRUE(AttrsAre(shot, 3, 18, 25, 0x60));
  EXPECT_TRUE(AttrsAre(shot, 3, 26, 36, 0x60));  // the title: black on brown as well
  EXPECT_TRUE(AttrsAre(shot, 3, 37, 63, 0x60));
  // Inside the frame the 14 text rows are yellow on brown, and the rows above and below them have
  // the frame's colour. The shadow in columns 64 and 65 begins at row 4, one below the top of the
  // frame.
  for (int row = 4; row <= 20; ++row) {
    EXPECT_TRUE(AttrsAre(shot, row, 18, 19, 0x60));
    EXPECT_TRUE(AttrsAre(shot, row, 20, 59, row >= 5 && row <= 18 ? 0x6E : 0x60));
    EXPECT_TRUE(AttrsAre(shot, row, 60, 63, 0x60));
    EXPECT_TRUE(AttrsAre(shot, row, 64, 65, 0x08));
  }
  // Rows 21 to 24 black, row 22 blue from column 2 to 79, its text yellow.
  EXPECT_TRUE(AttrsAre(shot, 21, 1, 80, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 22, 1, 1, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 22, 2, 10, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 22, 11, 69, 0x1E));
  EXPECT_TRUE(AttrsAre(shot, 22, 70, 79, 0x1F));
  EXPECT_TRUE(AttrsAre(shot, 22, 80, 80, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 23, 1, 80, 0x0F));
  EXPECT_TRUE(AttrsAre(shot, 24, 1, 80, 0x0F));
  // The viewer has ended by now, and the console must be as it was before: blank, with row 22 back
  // in the plain attribute instead of the blue strip.
  EXPECT_EQ(support::Rows(), std::vector<std::string>(25, Blank80));
  EXPECT_TRUE(support::AttrsAre(22, 1, 80, 0x07));
}

TEST_F(ErrorLogViewer, MonochromeShowsEverythingButTheFrameInHighIntensity) {
  // This replaces the console that SetUp prepared and has to come before the viewer runs, which
  // draws for the kind of screen it finds.
  support::FreshConsole(false);
  WriteLines("ERRORS.LOG", TwentyLines());
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_TRUE(AttrsAre(shots[0], 3, 18, 36, 0x07));
  EXPECT_TRUE(AttrsAre(shots[0], 3, 48, 59, 0x0F));
  for (int row = 5; row <= 18; ++row) EXPECT_TRUE(AttrsAre(shots[0], row, 20, 59, 0x0F));
  EXPECT_TRUE(AttrsAre(shots[0], 22, 1, 80, 0x0F));
  EXPECT_EQ(shots[0].Text(22, 11, 69),
            "From 03-02-94 to 03-15-94 there have been occured 4 errors.");
}

TEST_F(ErrorLogViewer, AnEmptyFileOpensABlankWindowWithAnEmptySummary) {
  WriteLines("ERRORS.LOG", {});
  // The list holds nothing but the trailing line, so End, PgUp and Right have nowhere to go and
  // the second screen must equal the first.
  std::vector<Shot> shots =
      RunWithShots(View(), {{screen::KeyEnd, screen::KeyPgUp, screen::KeyRight}, {screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  for (const Shot& shot : shots) {
    for (int row = 5; row <= 18; ++row) EXPECT_EQ(shot.Text(row, 20, 59), std::string(40, ' '));
    // The text is 41 characters long, and 29 blanks fill columns 52 to 80.
    EXPECT_EQ(shot.Text(22, 11, 80),
              "From to there have been occured 0 errors." + std::string(29, ' '));
  }
}

TEST_F(ErrorLogViewer, AShortFileOpensAtItsFirstLine) {
  WriteLines("ERRORS.LOG", {"Date    : 03-02-94 02:14", "Version : 2.10", "Error   : lost"});
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 20, 43), "Date    : 03-02-94 02:14");
  EXPECT_EQ(shots[0].Text(7, 20, 33), "Error   : lost");
  EXPECT_EQ(shots[0].Text(8, 20, 59), std::string(40, ' '));
  // With a single date line the first and the last date are the same, and the one error is the
  // Version line.
  EXPECT_EQ(shots[0].Text(22, 11, 69),
            "From 03-02-94 to 03-02-94 there have been occured 1 errors.");
}

TEST_F(ErrorLogViewer, PagesOfSixAndTheEnds) {
  using namespace screen;
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("line " + std::to_string(i));
  // With 40 columns on view, 50 - 40 + 1 = 11 is the first column at which the end of this line
  // shows, so scrolling right stops there.
  lines[9] = std::string(45, '-') + "RIGHT";  // L = 50: RightBound 11
  WriteLines("ERRORS.LOG", lines);
  // The i-th shot shows the result of group i - 1. The tops go 35, 29, 28, then 28 + 12 = 40, then
  // 41 for the trailing line. End keeps 41, Home gives 1, and PgUp and Up cannot go below 1.
  std::vector<Shot> shots = RunWithShots(View(), {{KeyPgUp},
                                                  {KeyUp},
                                                  {KeyPgDn, KeyPgDn},
                                                  {KeyDown},
                                                  {KeyEnd},
                                                  {KeyHome},
                                                  {KeyPgUp, KeyUp},
                                                  {KeyRight},
                                                  {KeyRight, KeyRight},
                                                  {KeyLeft},
                                                  {KeyEsc}});
  ASSERT_EQ(shots.size(), 11u);
  auto top = [&](std::size_t i) { return shots[i].Text(5, 20, 59); };
  auto padded = [](const std::string& text) { return text + std::string(40 - text.size(), ' '); };
  EXPECT_EQ(top(0), padded("line 35"));  // 41 - 6
  EXPECT_EQ(top(1), padded("line 29"));
  EXPECT_EQ(top(2), padded("line 28"));
  EXPECT_EQ(top(3), padded("line 40"));  // two pages down: the trailing line stops at the end
  EXPECT_EQ(shots[3].Text(6, 20, 59), padded(""));
  EXPECT_EQ(top(4), padded(""));  // at the trailing line already
  EXPECT_EQ(top(5), padded(""));  // End
  EXPECT_EQ(top(6), padded("line 1"));
  EXPECT_EQ(top(7), padded("line 1"));
  EXPECT_EQ(shots[8].Text(14, 20, 59), padded(std::string(40, '-')));            // column 6
  EXPECT_EQ(shots[9].Text(14, 20, 59), padded(std::string(35, '-') + "RIGHT"));  // column 11
  EXPECT_EQ(shots[10].Text(14, 20, 59), padded(std::string(40, '-')));           // column 6
}

TEST_F(ErrorLogViewer, RightWithEveryLineShorterThan41StaysAtTheFirstColumn) {
  using namespace screen;
  WriteLines("ERRORS.LOG", {std::string(40, 'x')});
  std::vector<Shot> shots = RunWithShots(View(), {{KeyRight, KeyEnd, KeyHome}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 2u);
  // Had the view moved even one column, the last cell of the row would be blank instead of an x.
  EXPECT_EQ(shots[1].Text(5, 20, 59), std::string(40, 'x'));
}

TEST_F(ErrorLogViewer, PrintsThePageTheWholeAndAFormFeed) {
  using namespace screen;
  const std::vector<std::string> lines = TwentyLines();
  WriteLines("ERRORS.LOG", lines);
  // The first Alt-P prints the page the viewer opens at and the second the one after Home, so the
  // order of the groups decides the order of the jobs compared below.
  RunWithShots(View(), {{KeyAltP}, {KeyHome, KeyAltP}, {KeyAltA}, {KeyAltN}, {KeyEsc}});
  // The page at the end prints as six lines and the trailing line. It stops where the list stops
  // and is not filled up to 14 rows.
  std::vector<std::string> lastSix(lines.begin() + 14, lines.end());
  lastSix.push_back("");  // the trailing line
  std::vector<std::string> firstFourteen(lines.begin(), lines.begin() + 14);
  std::vector<std::string> all = lines;
  all.push_back("");
  // The form feed is one byte on its own, with no header and no empty line after it.
  EXPECT_EQ(platform::test::PrinterBytes(), Job(lastSix) + Job(firstFourteen) + Job(all) + "\f");
}

TEST_F(ErrorLogViewer, AltDAnsweredYesDeletesTheFileAndTheViewerGoesOn) {
  using namespace screen;
  const std::vector<std::string> lines = TwentyLines();
  WriteLines("ERRORS.LOG", lines);
  // One group for each box, so that each is seen in its own shot: the question, the notice that
  // the file is erased, the viewer again, the printing, the notice that the file is gone, and the
  // viewer once more.
  std::vector<Shot> shots = RunWithShots(
      View(), {{KeyAltD}, {'y'}, {KeyEnter}, {KeyAltA}, {KeyAltD}, {KeyEsc}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(shots[1].Text(12, 25, 55), "Really delete ERRORS.LOG? (y/N)");
  EXPECT_EQ(shots[1].Text(10, 23, 57), "┌" + Repeat("─", 33) + "┐");
  EXPECT_EQ(shots[2].Text(12, 31, 48), "ERRORS.LOG erased.");
  EXPECT_FALSE(std::filesystem::exists(Path("ERRORS.LOG")));
  // The window and the summary stay as they were; printing prints the loaded lines.
  EXPECT_EQ(shots[3].Memory, shots[0].Memory);
  // The file no longer exists when Alt-A is pushed, so these lines can only come from the list in
  // memory.
  std::vector<std::string> all = lines;
  all.push_back("");
  EXPECT_EQ(platform::test::PrinterBytes(), Job(all));
  // Once it is gone, Alt-D says so instead of asking.
  EXPECT_EQ(shots[5].Text(12, 17, 63), "ERRORS.LOG is gone already - nothing to delete.");
  EXPECT_EQ(shots[6].Memory, shots[0].Memory);
}

TEST_F(ErrorLogViewer, AltDAnsweredOtherwiseLeavesTheFileAndSaysNothing) {
  using namespace screen;
  WriteLines("ERRORS.LOG", TwentyLines());
  const std::string before = fixture::ReadText(Path("ERRORS.LOG"));
  // Enter and Esc count as no, as does a letter that is neither y nor n. Key and answer are in one
  // group, so the shots show the viewer after the box has closed.
  std::vector<Shot> shots = RunWithShots(
      View(), {{KeyAltD, 'n'}, {KeyAltD, KeyEnter}, {KeyAltD, KeyEsc}, {KeyAltD, 'x'}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 5u);
  // Comparing the memory covers characters and colours alike, so a box or a message left on the
  // screen would show up.
  for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i].Memory, shots[0].Memory) << i;
  EXPECT_EQ(fixture::ReadText(Path("ERRORS.LOG")), before);
}

TEST_F(ErrorLogViewer, AltDWithTheCapitalYDeletesAsWell) {
  WriteLines("ERRORS.LOG", TwentyLines());
  // The Enter closes the notice that follows the deletion. Without it the Esc of the next group
  // would go to that box and not to the viewer.
  RunWithShots(View(), {{screen::KeyAltD, 'Y', screen::KeyEnter}, {screen::KeyEsc}});
  EXPECT_FALSE(std::filesystem::exists(Path("ERRORS.LOG")));
}

// Runs the body in a child process, as root as the unprivileged user nobody,
// since root may write anything; passes when the body held.
::testing::AssertionResult HeldAsNobody(const std::function<bool()>& body) {
  // What the body finds in the child reaches the parent as an exit status, 0 for held. A failed
  // EXPECT inside the child would not count in this process, so bodies return a bool and print the
  // screen to stderr themselves.
  return support::ReturnedZero(
      support::InChild([&] { return body() ? 0 : 1; }, geteuid() == 0, std::chrono::minutes(1)));
}

// Alt-D where the file or the node directory may not be written: a message box
// says so at once, nothing is asked or deleted, and the viewer goes on.
TEST_F(ErrorLogViewer, AltDOnAFileOrDirectoryThatCannotBeWrittenSaysSoAndDeletesNothing) {
  using namespace screen;
  struct Case {
    const char* Name;
    fs::perms Directory;
    fs::perms File;
  };
  // The bits are the same for owner, group and others, so the outcome does not depend on whether
  // the child runs as the file's owner or as nobody.
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms searchable =
      readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // In each case one thing stands in the way and the other may be written. POSIX itself would let
  // the read-only file be removed, since that needs write access to the directory alone, so the
  // second case checks a rule of the viewer's own.
  const Case cases[] = {
      {"read-only node directory", searchable,
       readable | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write},
      {"read-only ERRORS.LOG",
       searchable | fs::perms::others_write | fs::perms::owner_write | fs::perms::group_write,
       readable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // SetUp runs once for the whole test, so the second case needs its own console to start from.
    support::FreshConsole();
    WriteLines("ERRORS.LOG", TwentyLines());
    const std::string before = fixture::ReadText(Path("ERRORS.LOG"));
    fs::permissions(Path("ERRORS.LOG"), c.File);
    // The log has to be written before this, as a directory without write access takes no new
    // files.
    fs::permissions(Root, c.Directory);
    EXPECT_TRUE(HeldAsNobody([&] {
      // A "y" after Alt-D only closes the box: nothing was asked.
      std::vector<Shot> shots =
          RunWithShots(View(), {{KeyAltD}, {KeyEnter}, {KeyAltD, 'y'}, {KeyEsc}});
      bool held = shots.size() == 4 &&
                  shots[1].Text(12, 17, 63) == "ERRORS.LOG cannot be written - nothing deleted." &&
                  shots[2].Memory == shots[0].Memory && shots[3].Memory == shots[0].Memory;
      if (!held && !shots.empty()) std::fprintf(stderr, "%s\n", shots.back().Dump().c_str());
      return held;
    }));
    // The owner gets full access back, so that the next case can write its log and the directory
    // can be removed at the end.
    fs::permissions(Root, fs::perms::owner_all);
    EXPECT_EQ(fixture::ReadText(Path("ERRORS.LOG")), before);
  }
}

// The directory becomes read-only while the question waits: the answer finds
// it so and says so instead of ending the program.
TEST_F(ErrorLogViewer, AltDLooksAgainAfterTheQuestion) {
  using namespace screen;
  WriteLines("ERRORS.LOG", TwentyLines());
  const std::string before = fixture::ReadText(Path("ERRORS.LOG"));
  // The directory and the file are the unprivileged user's own, so that user can
  // take the directory's write access away.
  const passwd* nobody = getpwnam("nobody");
  // Giving a file to another user takes root. Without root the child runs as the present user, who
  // owns both already.
  if (geteuid() == 0) {
    // getpwnam gives a null pointer for an unknown name, so the test must stop here before the ids
    // are read from it.
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(Root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown(Path("ERRORS.LOG").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  EXPECT_TRUE(HeldAsNobody([&] {
    // At the question, before its answer, the directory becomes read-only; the
    // box that follows is closed.
    std::vector<Shot> shots =
        RunWithShots(View(), {{KeyAltD}, {'y'}, {KeyEnter}, {KeyEsc}}, [&](std::size_t stop) {
          // Stop 1 is the moment the question is on the screen and the y has not been pushed yet.
          // The check made before the question has therefore passed, and a second one after the
          // answer has to find the change. Removing the owner's bit is enough, as the child is the
          // owner.
          if (stop == 1) fs::permissions(Root, fs::perms::owner_write, fs::perm_options::remove);
        });
    bool held = shots.size() == 4 &&
                shots[1].Text(12, 25, 55) == "Really delete ERRORS.LOG? (y/N)" &&
                shots[2].Text(12, 17, 63) == "ERRORS.LOG cannot be written - nothing deleted." &&
                shots[3].Memory == shots[0].Memory;
    if (!held && !shots.empty()) std::fprintf(stderr, "%s\n", shots.back().Dump().c_str());
    return held;
  }));
  // Without this the directory would stay read-only for the cleanup too.
  fs::permissions(Root, fs::perms::owner_all);
  EXPECT_EQ(fixture::ReadText(Path("ERRORS.LOG")), before);
}

TEST_F(ErrorLogViewer, HelpBoxAndTheClockThatStandsStill) {
  WriteLines("ERRORS.LOG", TwentyLines());
  // A minute passes at every stop; at the second the box waits on with no key.
  std::vector<Shot> shots = RunWithShots(
      View(), {{'?'}, {}, {'z'}, {screen::KeyEsc}},
      [](std::size_t stop) { platform::test::Clock().Minute = static_cast<int>(32 + stop); });
  ASSERT_EQ(shots.size(), 4u);
  const Shot& help = shots[2];
  // The number of glyphs is passed in because size() counts bytes, and an arrow takes three of
  // them in UTF-8. The row is 2 + 38 + 1 = 41 glyphs wide, columns 20 to 60.
  auto textRow = [](const std::string& text, std::size_t glyphs) {
    return "│ " + text + std::string(38 - glyphs, ' ') + "│";
  };
  EXPECT_EQ(help.Text(13, 20, 60), "┌" + Repeat("─", 39) + "┐");
  EXPECT_EQ(help.Text(14, 20, 60), textRow("", 0));
  const char* texts[] = {"Alt-A -- Print the whole error log", "Alt-D -- Delete error log",
                         "Alt-N -- Send form feed to printer",
                         "Alt-P -- Print this page of error log"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(help.Text(15 + i, 20, 60), textRow(texts[i], std::string(texts[i]).size()));
  EXPECT_EQ(help.Text(20, 20, 60), textRow("Keys to scroll error log window:", 32));
  EXPECT_EQ(help.Text(21, 20, 60), textRow("↑ ↓ ← → Home End PgUp PgDn", 26));
  EXPECT_EQ(help.Text(22, 20, 60), textRow("/ n N -- Search, next and previous", 34));
  EXPECT_EQ(help.Text(23, 20, 60), "└" + Repeat("─", 39) + "┘");
  EXPECT_TRUE(AttrsAre(help, 22, 22, 55, 0x1B));
  EXPECT_TRUE(AttrsAre(help, 13, 20, 60, 0x19));
  EXPECT_TRUE(AttrsAre(help, 18, 22, 58, 0x1B));
  // The shadow lies one row below the box and two columns to the right: the box spans columns 20
  // to 60, the shadow 22 to 62.
  EXPECT_TRUE(AttrsAre(help, 24, 22, 62, 0x08));
  // The box must put back what it covered, though three minutes have passed on the clock since the
  // first shot.
  EXPECT_EQ(shots[3].Memory, shots[0].Memory);
  // Neither the viewer nor its help box drew the clock.
  for (const Shot& shot : shots) EXPECT_EQ(shot.Text(25), Blank80);
}

TEST_F(ErrorLogViewer, ASummaryTooLongForItsStripIsCutAtColumn79) {
  WriteLines("ERRORS.LOG", {"Date    : " + std::string(80, '9') + " x"});
  std::vector<Shot> shots = RunWithShots(View(), {{screen::KeyEsc}});
  ASSERT_EQ(shots.size(), 1u);
  // "From " takes columns 11 to 15, which leaves 79 - 15 = 64 columns for the 80 nines. Column 80
  // stays blank, and the rows below are checked because an uncut text would run on into them.
  EXPECT_EQ(shots[0].Text(22), "          From " + std::string(64, '9') + " ");
  EXPECT_TRUE(AttrsAre(shots[0], 22, 80, 80, 0x0F));
  EXPECT_EQ(shots[0].Text(23), Blank80);
  EXPECT_EQ(shots[0].Text(24), Blank80);
}

TEST_F(ErrorLogViewer, AFailingPrinterIsToldAndTheViewerGoesOn) {
  using namespace screen;
  WriteLines("ERRORS.LOG", TwentyLines());
  // Set before the viewer starts, so the first attempt to print already fails; its text must
  // appear in the message.
  platform::test::FailPrinter("cannot write to LPT1.PRN: No space left on device");
  std::vector<Shot> shots = RunWithShots(View(), {{KeyAltA}, {KeyEnter}, {KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_NE(shots[1].Text(12).find(
                "Printer not ready: cannot write to LPT1.PRN: No space left on device"),
            std::string::npos)
      << shots[1].Dump();
  // The notice about waiting is still on the screen behind the message, so closing the box has to
  // take away both.
  EXPECT_EQ(shots[1].Text(7, 27, 53), "Please wait while printing.");
  EXPECT_EQ(shots[2].Memory, shots[0].Memory);
}

TEST_F(ErrorLogViewer, ALogOfThousandsOfLines) {
  using namespace screen;
  std::vector<std::string> lines;
  // Odd numbers give errors and even ones dates, which makes 2500 of each. The trailing line is
  // 5001, so the window opens at 5001 - 6 = 4995, an odd line.
  for (int i = 1; i <= 5000; ++i)
    lines.push_back(i % 2 ? "V error " + std::to_string(i) : "Date    : 03-02-94 x");
  WriteLines("ERRORS.LOG", lines);
  std::vector<Shot> shots = RunWithShots(View(), {{KeyHome}, {KeyEnd, KeyPgUp}, {KeyAltA, KeyEsc}});
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].Text(5, 20, 31), "V error 4995");
  EXPECT_EQ(shots[0].Text(22, 11, 72),
            "From 03-02-94 to 03-02-94 there have been occured 2500 errors.");
  EXPECT_EQ(shots[1].Text(5, 20, 28), "V error 1");
  EXPECT_EQ(shots[2].Text(5, 20, 31), "V error 4995");
  std::vector<std::string> printed = PrintedLines();
  // The four extra lines are the header, the empty line after it, the trailing line and the empty
  // line that ends the job. The log's first line is therefore printed[2] and its last printed[2 +
  // 4999].
  ASSERT_EQ(printed.size(), 5000u + 4);
  EXPECT_EQ(printed[2 + 4999], "Date    : 03-02-94 x");
  EXPECT_EQ(printed[2 + 5000], "");
}

TEST_F(ErrorLogViewer, AReadThatFailsIsARunTimeError) {
  std::error_code error;
  // /proc/self/mem can be opened, but reading it from the beginning fails because nothing is
  // mapped at address 0. That gives a failing read on a file that exists, without a broken disk.
  std::filesystem::create_symlink("/proc/self/mem", Path("ERRORS.LOG"), error);
  if (error) GTEST_SKIP() << "no symbolic link: " << error.message();
  // FileExists leaves its answer in FileFound. Where the link cannot be opened the viewer would
  // never get as far as the read, so the test is skipped.
  screen::FileExists(Path("ERRORS.LOG"));
  if (!screen::FileFound) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  EXPECT_EQ(support::ExitCodeOf(View()), 100);
}

}  // namespace

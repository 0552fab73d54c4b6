// The log readers of the core: the block reader's lines at every block size, the
// dates and times of the logs, the SYSTEM.LOG visit search and block, the
// NEWUSER.ASW blocks in both layouts and the ERRORS.LOG lines, failures as values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/dates.hpp"
#include "bbs/error_log.hpp"
#include "bbs/new_user_answers.hpp"
#include "bbs/system_log.hpp"
#include "bbs/text_file.hpp"
#include "fixture/writer.hpp"

namespace {

// MonthNames belongs to the whole program, so it is filled before each test and emptied after it;
// otherwise a later test could depend on names left behind here.
class CoreLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Directory = fixture::TempDirectory("bbs-logs") + "/";
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The names are stored by month number, so March is element 3 and element 0 is not set here.
    for (std::size_t m = 1; m <= 12; ++m) bbs::MonthNames[m] = months[m - 1];
  }
  void TearDown() override {
    std::filesystem::remove_all(Directory);
    bbs::MonthNames = {};
  }
  // Returns the full path, so that a call can stand directly where a reader wants its file name.
  // Writing a name again replaces the text of the case before.
  std::string Write(const std::string& name, const std::string& text) {
    fixture::WriteFile(Directory + name, text);
    return Directory + name;
  }
  std::string Directory;
};

// MaxLength limits the characters kept of a line. The rest of that line is dropped and does not
// become a line of its own: "long line here" with 5 gives "long ", and the next line is "x".
struct BlockCase {
  std::string Text;
  std::size_t MaxLength;
  std::vector<std::string> Lines;
};

// Every block size puts the line ends, a CR LF pair and byte 26 on a block edge
// somewhere; the views and the copies must agree with the lines.
TEST_F(CoreLogs, LinesAreTheSameAtEveryBlockSizeAsViewsAndAsCopies) {
  // CR, LF and CR LF each end one line, so "two\r\r" is "two" and an empty line. A line end at the
  // very end of the text adds no further line, and byte 26 ends the text wherever it stands.
  const BlockCase cases[] = {
      {"one\r\ntwo\r\n", 255, {"one", "two"}},
      {"one\rtwo\r\rthree", 255, {"one", "two", "", "three"}},
      {"ab\r\ncd\nef\r", 255, {"ab", "cd", "ef"}},
      {"one\r\n\x1atwo\r\n", 255, {"one"}},
      {"long line here\r\nx", 5, {"long ", "x"}},
      {"\r\n\r\n", 255, {"", ""}},
      {"abc\x1a", 255, {"abc"}},
      {"", 255, {}},
  };
  // With blocks of 1 byte each CR LF pair is split between two reads; with 64 KB each text here
  // fits in one block, so no line crosses an edge.
  for (std::size_t blockSize : {1, 2, 3, 4, 7, 64 * 1024}) {
    for (const BlockCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.Text) + " in blocks of " + std::to_string(blockSize));
      const std::string name = Write("T.TXT", c.Text);
      // Each reader keeps its own position, so the same file is read twice from its start, once
      // through each function.
      bbs::TextReader views, copies;
      ASSERT_TRUE(bbs::OpenText(views, name, blockSize));
      ASSERT_TRUE(bbs::OpenText(copies, name, blockSize));
      std::vector<std::string> viewed, copied;
      // Each view is copied into a string before the next call, so the comparison below does not
      // depend on how long a view stays valid.
      std::string_view view;
      while (bbs::NextLine(views, view, c.MaxLength)) viewed.emplace_back(view);
      std::string copy;
      while (bbs::ReadLine(copies, copy, c.MaxLength)) copied.push_back(copy);
      EXPECT_TRUE(bbs::TextEnded(views));
      bbs::CloseText(views);
      bbs::CloseText(copies);
      // The failure is looked at after closing, as it stays readable in the reader.
      EXPECT_FALSE(views.Failure);
      EXPECT_EQ(viewed, c.Lines);
      EXPECT_EQ(copied, c.Lines);
    }
  }
}

TEST_F(CoreLogs, AFailedReadIsKeptAndEndsTheText) {
  // A directory opens for reading but cannot be read.
  bbs::TextReader reader;
  // Where the system already refuses to open a directory there is nothing to read, and the failure
  // must then name the opening instead.
  if (!bbs::OpenText(reader, Directory)) {
    EXPECT_EQ(reader.Failure.Operation, "opening");
    return;
  }
  std::string_view line;
  // NextLine returns false both at the end of a text and on a failed read, and TextEnded is true
  // for both. A loop over the lines therefore stops either way, and only Failure tells its caller
  // that the text was not read to its end.
  EXPECT_FALSE(bbs::NextLine(reader, line, 255));
  EXPECT_TRUE(reader.Failure);
  EXPECT_EQ(reader.Failure.Operation, "reading");
  EXPECT_EQ(reader.Failure.File, Directory);
  EXPECT_TRUE(bbs::TextEnded(reader));
}

struct FieldCase {
  const char* Text;
  std::size_t Start;
  int Date;  // read as the BBS's number fields
  int Time;  // decimal digits only
};

// Both functions read up to two characters from Start, and give 0 when Start lies past the text.
// They part on signs and on the hexadecimal "$": "-1" is -1 as a date field and 0 as a time field,
// "$A" is 10 and 0, "+5" is 5 and 0. A leading space is accepted by both, so " 7" is 7.
TEST(LogFields, TwoCharacterFieldsOfDatesAndTimes) {
  const FieldCase cases[] = {
      {"12-31-93", 0, 12, 12}, {"12-31-93", 3, 31, 31}, {"12-31-93", 6, 93, 93},
      {" 7:05", 0, 7, 7},      {"1", 0, 1, 1},          {"12", 5, 0, 0},
      {"-1:00", 0, -1, 0},     {"$A:00", 0, 10, 0},     {"ab:cd", 0, 0, 0},
      {"  :00", 0, 0, 0},      {"+5", 0, 5, 0},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " at " + std::to_string(c.Start));
    EXPECT_EQ(bbs::DateField(c.Text, c.Start), c.Date);
    EXPECT_EQ(bbs::TimeField(c.Text, c.Start), c.Time);
  }
  EXPECT_EQ(bbs::TwoDigits(0), "00");
  EXPECT_EQ(bbs::TwoDigits(7), "07");
  EXPECT_EQ(bbs::TwoDigits(42), "42");
}

// Date is the day the call ended; LogDate is the day expected in the log, where the call began.
struct VisitDateCase {
  const char* Date;
  const char* LogOn;
  const char* LogOff;
  const char* MinuteEarlier;
  const char* LogDate;
};

// A log-on later than the log-off means that the call ran past midnight, so the day before is
// taken: 23:50 to 00:20 on 03-01-96 began on 29-Feb-96, as 1996 is a leap year, and from 01-01-00
// the step goes back to 31-Dec-99. Equal times stay on the same day. The earlier minute of 00:00
// wraps to 23:59, but the date key does not move with it.
TEST_F(CoreLogs, TheVisitKeysOfACall) {
  const VisitDateCase cases[] = {
      {"03-01-96", "10:15", "10:40", "10:14", "01-Mar-96"},
      {"03-01-96", "23:50", "00:20", "23:49", "29-Feb-96"},
      {"01-01-00", "00:00", "00:10", "23:59", "01-Jan-00"},
      {"01-01-00", "23:59", "00:01", "23:58", "31-Dec-99"},
      {"07-10-94", "12:00", "12:00", "11:59", "10-Jul-94"},
  };
  for (const VisitDateCase& c : cases) {
    SCOPED_TRACE(std::string(c.Date) + " " + c.LogOn + "-" + c.LogOff);
    bbs::VisitKeys keys = bbs::KeysOfVisit(c.Date, c.LogOn, c.LogOff, "ADA BYRON");
    EXPECT_EQ(keys.NameOnline, "ADA BYRON online");
    EXPECT_EQ(keys.LogOn, c.LogOn);
    EXPECT_EQ(keys.MinuteEarlier, c.MinuteEarlier);
    EXPECT_EQ(keys.Date, c.LogDate);
  }
}

// The block's end is decided on the line as stored, with "-- " put in at the cut.
TEST(VisitBlockEnd, AgreesWithTheStoredLineAtEveryCut) {
  // The stars stand at and around the offsets that matter. In "123456789012345678***x" they begin
  // at offset 18, and the three characters of "-- " put in before them move them to 21, where they
  // end a block; stars that start at 21 are moved away by the same insertion.
  const std::string lines[] = {
      "",
      "*********************************",
      "19-Mar-96 10:40  ***  ADA BYRON logged off",
      "                     ***",
      "                  ***",
      "                   ***",
      "12345678901234567890***",
      "123456789012345678***x",
      "1234567890123456789***",
      "xxxxxxxxxxxxxxxxxxxx*",
  };
  for (const std::string& line : lines) {
    // The cuts run from before the stars to behind the end of the longest line, so the insertion
    // falls before, inside and after them.
    for (int cut = 14; cut <= 71; ++cut) {
      SCOPED_TRACE(line + " cut at " + std::to_string(cut));
      const std::string stored = bbs::ReformatLine(line, cut);
      // The expected answer is worked out from ReformatLine itself, so the two functions are held
      // together: a change in how lines are stored must be followed in EndsBlock. The length is
      // tested first so that all three characters at offset 21 exist.
      const bool expected = stored.size() >= 24 && stored.substr(21, 3) == "***";
      EXPECT_EQ(bbs::EndsBlock(line, cut), expected);
    }
  }
}

// The first block has the right date and time but another name, so the search must go on to the
// second. That one is logged at 10:14 while the call says 10:15, and is found through the key of
// the earlier minute.
TEST_F(CoreLogs, TheVisitIsFoundAndItsBlockCounted) {
  const std::string log =
      "---------------  ***  start\r\n"
      "19-Mar-96 10:15 MARA QUILL online at 2400\r\n"
      "---------------  ***  start\r\n"
      "19-Mar-96 10:14 ADA BYRON online at 9600\r\n"
      "      Message #4 entered\r\n"
      "      Download FILE.ZIP\r\n"
      "      Pvt upld SECRET.ZIP\r\n"
      "------------------***  end\r\n"
      "after the block\r\n";
  const std::string name = Write("SYSTEM.LOG", log);
  const bbs::VisitKeys keys = bbs::KeysOfVisit("03-19-96", "10:15", "10:40", "ADA BYRON");
  bbs::TextReader reader;
  ASSERT_TRUE(bbs::OpenText(reader, name));
  std::string visitLine;
  ASSERT_TRUE(bbs::FindVisit(reader, keys, visitLine));
  EXPECT_EQ(visitLine, "19-Mar-96 10:14 ADA BYRON online at 9600");
  bbs::VisitCounts counts;
  std::vector<std::string> taken;
  // The block is read from where FindVisit left the reader, directly behind the visit line, so the
  // two calls must come in this order on the same reader. The visit line is not handed on, but the
  // line that ends the block is.
  bbs::ReadVisitBlock(reader, visitLine, 255, counts,
                      [&](std::string_view line) { taken.emplace_back(line); });
  EXPECT_FALSE(reader.Failure);
  EXPECT_EQ(taken,
            (std::vector<std::string>{"      Message #4 entered", "      Download FILE.ZIP",
                                      "      Pvt upld SECRET.ZIP", "------------------***  end"}));
  EXPECT_EQ(counts.MessagesEntered, 1u);
  EXPECT_EQ(counts.Downloads, 1u);
  // The one private upload counts in both numbers: Uploads includes the private ones.
  EXPECT_EQ(counts.Uploads, 1u);
  EXPECT_EQ(counts.PrivateUploads, 1u);
  std::string_view next;
  // The closing line has been consumed, so the reader stands on the first line behind the block.
  ASSERT_TRUE(bbs::NextLine(reader, next, 255));
  EXPECT_EQ(next, "after the block");
}

struct SearchCase {
  const char* Log;
  bool Found;
};

// The line behind an opening line must hold the name with " online", the date, and the log-on time
// or the minute before it. Here that is 10:15 or 10:14, so 10:16 is refused.
TEST_F(CoreLogs, TheVisitLineIsOnlyTheLineAfterAnOpeningLine) {
  // The literal is split behind \x1a because a hexadecimal escape takes in each hex digit that
  // follows, and the "19" of the date would become part of it.
  const SearchCase cases[] = {
      // Not behind an opening line.
      {"19-Mar-96 10:15 ADA BYRON online\r\n", false},
      // The opening line consumes the next line, so an opening line there is not one.
      {"---------------  ***\r\n----------------  ***\r\n19-Mar-96 10:15 ADA BYRON online\r\n",
       false},
      // The date is missing, or another time.
      {"---------------  ***\r\n10:15 ADA BYRON online\r\n", false},
      {"---------------  ***\r\n19-Mar-96 10:16 ADA BYRON online\r\n", false},
      {"---------------  ***\r\n19-Mar-96 10:15 ADA BYRON online\r\n", true},
      // Byte 26 ends the text before the visit.
      {"---------------  ***\r\n\x1a"
       "19-Mar-96 10:15 ADA BYRON online\r\n",
       false},
  };
  const bbs::VisitKeys keys = bbs::KeysOfVisit("03-19-96", "10:15", "10:40", "ADA BYRON");
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Log));
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, Write("SYSTEM.LOG", c.Log)));
    std::string visitLine;
    EXPECT_EQ(bbs::FindVisit(reader, keys, visitLine), c.Found);
    // A search that runs to the end without a match is not a failure, so the caller must look at
    // the result and at Failure separately.
    EXPECT_FALSE(reader.Failure);
  }
}

// Header and Block are compared only when Found is true.
struct AnswersCase {
  int Mode;
  const char* File;
  bool Found;
  const char* Header;
  std::vector<std::string> Block;
};

// Mode 1 wants the fixed marker before the name, so a bare "ADA BYRON" is not found. Mode 2
// accepts what stands before the name and makes it the marker: "== ADA BYRON" gives "== ". The
// block runs up to and including the next line that starts with the marker, or to the end of the
// file.
TEST_F(CoreLogs, TheAnswersBlockInBothLayouts) {
  const AnswersCase cases[] = {
      {1,
       "** MARA QUILL\r\nq\r\n** ADA BYRON 01-02-94\r\nName? Ada\r\nCity? London\r\n** "
       "NEXT\r\nz\r\n",
       true,
       "** ADA BYRON 01-02-94",
       {"Name? Ada", "City? London", "** NEXT"}},
      {1, "** ADA BYRON\r\nlast answer", true, "** ADA BYRON", {"last answer"}},
      {1, "ADA BYRON\r\n", false, "", {}},
      {2,
       "== MARA QUILL\r\nq\r\n== ADA BYRON\r\nanswer\r\n== NEXT\r\n",
       true,
       "== ADA BYRON",
       {"answer", "== NEXT"}},
      // The marker is what stands before the name: nothing, so the separator ends it.
      {2, "ADA BYRON\r\nanswer\r\n", true, "ADA BYRON", {}},
      // A marker the separator starts with ends the block before it begins.
      {2, "--ADA BYRON\r\nanswer\r\n", true, "--ADA BYRON", {}},
  };
  for (const AnswersCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Mode) + " " + testing::PrintToString(c.File));
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, Write("NEWUSER.ASW", c.File)));
    // The marker goes in with the value for mode 1 and comes back as the one that belongs to the
    // header found. ReadAnswersBlock needs that result, so the header must be looked for first.
    std::string marker = bbs::FirstModeMarker, header;
    ASSERT_EQ(bbs::FindAnswersHeader(reader, c.Mode, "ADA BYRON", 255, marker, header), c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(header, c.Header);
    std::vector<std::string> block;
    // The separator "---" starts with an empty marker and with "--", which is why the last two
    // cases have an empty block; it does not start with "** " or "== ", so those blocks are read.
    bbs::ReadAnswersBlock(reader, marker, "---", 255,
                          [&](std::string_view line) { block.emplace_back(line); });
    EXPECT_FALSE(reader.Failure);
    EXPECT_EQ(block, c.Block);
  }
}

// The error log's lines are taken from the block where they lie whole and
// through NextLine where they cross into the next: at every block size they are
// NextLine's lines, every kind of line end and a cut line falling on the edges.
TEST_F(CoreLogs, TheErrorLogLinesAreNextLinesAtEveryBlockSize) {
  // The long line has 300 characters against a limit of 255, so its cut is tested too, and the
  // text ends in a lone CR.
  const std::string text =
      "Date    : 01-02-94 02:14:07\r\nV error one\r\n\r\nCR only\rLF only\n"
      "\n\rLF CR\r\r\n\n" +
      std::string(300, 'L') + "\r\nDate    : 03-04-94 x\r\nV last\r";
  // The variants change only the end: an added LF turns the last CR into a pair, byte 26 hides
  // "after", and without its last character the text ends in a line with no line end. The short
  // files hold a single line end or nothing.
  const std::vector<std::string> files = {text,
                                          text + "\n",
                                          text +
                                              "tail\x1A"
                                              "after\r\n",
                                          text.substr(0, text.size() - 1),
                                          "\r",
                                          "\n",
                                          ""};
  for (const std::string& file : files) {
    const std::string name = Write("ERRORS.LOG", file);
    // The reference comes from NextLine at its default block size, not from a list written by
    // hand, so this test shows agreement between the two ways of reading; the lines themselves are
    // checked in the tests of the reader.
    std::vector<std::string> expected;
    bbs::ErrorSummary expectedSummary;
    bbs::TextReader reader;
    ASSERT_TRUE(bbs::OpenText(reader, name));
    for (std::string_view line; bbs::NextLine(reader, line, 255);) {
      expected.emplace_back(line);
      bbs::SummarizeLine(expectedSummary, line);
    }
    // Up to 64 the long line is bigger than a block and must be put together from several; with
    // 1024 each file fits in one block.
    for (std::size_t blockSize : {1, 2, 3, 4, 5, 7, 16, 31, 64, 1024}) {
      // The summary and the lines start empty for each size, as ReadErrorLog adds to both.
      bbs::ErrorSummary summary;
      std::vector<std::string> lines;
      const bbs::FileFailure failure = bbs::ReadErrorLog(
          name, 255, summary, [&](std::string_view line) { lines.emplace_back(line); }, blockSize);
      EXPECT_FALSE(failure);
      EXPECT_EQ(lines, expected) << "block size " << blockSize;
      EXPECT_EQ(summary.ErrorCount, expectedSummary.ErrorCount) << "block size " << blockSize;
      EXPECT_EQ(summary.FirstDate, expectedSummary.FirstDate) << "block size " << blockSize;
      EXPECT_EQ(summary.LastDate, expectedSummary.LastDate) << "block size " << blockSize;
    }
  }
}

// The colon stands elsewhere than in the other tests, but the date still begins at offset 10 of
// its line.
TEST_F(CoreLogs, TheErrorLogLinesWithTheirSummary) {
  const std::string name = Write("ERRORS.LOG",
                                 "Date:     01-02-94 x\r\n"
                                 "V error one\r\n"
                                 "Date:     03-04-94 y\r\n"
                                 "V error two\r\n");
  bbs::ErrorSummary summary;
  std::vector<std::string> lines;
  bbs::FileFailure failure = bbs::ReadErrorLog(
      name, 255, summary, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_FALSE(failure);
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "V error one");
  EXPECT_EQ(summary.ErrorCount, 2u);
  EXPECT_EQ(summary.FirstDate, "01-02-94 ");
  EXPECT_EQ(summary.LastDate, "03-04-94 ");

  // The lines are cleared because the same vector is used again: it must still be empty
  // afterwards, which shows that a log that cannot be opened hands on no line.
  lines.clear();
  failure = bbs::ReadErrorLog(Directory + "MISSING.LOG", 255, summary,
                              [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(failure.Code, 2);
  EXPECT_EQ(failure.Operation, "opening");
  EXPECT_EQ(failure.File, Directory + "MISSING.LOG");
  EXPECT_TRUE(lines.empty());
}

}  // namespace

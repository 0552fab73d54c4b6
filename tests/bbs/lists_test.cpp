// The summary of ERRORS.LOG and the names of MOX.SEC, as the core reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/error_log.hpp"
#include "bbs/update_list.hpp"
#include "fixture/writer.hpp"

namespace {

// The expected dates keep the space that ended them in the log line, so "12-24-91 " is nine
// characters long.
struct SummaryCase {
  const char* Description;
  std::vector<std::string> Lines;
  std::uint64_t Errors;
  std::string First, Last;
};

// Only the first letter decides what a line is: a capital V counts as an error, a capital D brings
// a date. The first date is filled by the first date line that yields one, so an unusable "Date
// : 01-02-92" leaves it open for "05-06-92 ". The last date is overwritten by each date line, even
// with nothing, as the bare "D" shows.
TEST(ErrorLogSummary, CountsErrorLinesAndTakesTheFirstAndLastDate) {
  const SummaryCase cases[] = {
      {"empty", {}, 0, "", ""},
      {"one error", {"Date    : 12-24-91 14:22", "V: Disk error"}, 1, "12-24-91 ", "12-24-91 "},
      {"two dates",
       {"Date    : 01-02-92 10:00", "V1", "V2", "Date    : 03-04-92 11:00", "V3"},
       3,
       "01-02-92 ",
       "03-04-92 "},
      {"a date line without a space after its date",
       {"Date    : 01-02-92", "Date    : 05-06-92 09:00"},
       0,
       "05-06-92 ",
       "05-06-92 "},
      {"a last date line without a date empties the last date",
       {"Date    : 01-02-92 10:00", "D"},
       0,
       "01-02-92 ",
       ""},
      {"lower case and other lines count for nothing", {"v", "d 01-02-92 x", "X"}, 0, "", ""},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.Description);
    // SummarizeLine adds to what the summary already holds, so each case needs a fresh one.
    bbs::ErrorSummary summary;
    for (const std::string& line : c.Lines) bbs::SummarizeLine(summary, line);
    EXPECT_EQ(summary.ErrorCount, c.Errors);
    EXPECT_EQ(summary.FirstDate, c.First);
    EXPECT_EQ(summary.LastDate, c.Last);
  }
}

class UpdateListNames : public ::testing::Test {
 protected:
  // The slash at the end lets the tests append a file name directly.
  void SetUp() override { Directory = fixture::TempDirectory("bbs-mox") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  std::string Directory;
};

struct ListCase {
  const char* Text;
  const char* Wanted;
  bool Found;
};

// The line is raised to capitals and must then equal the wanted name as a whole, so one space
// behind it is enough to miss. Byte 26 ends the list, and a last line without a line end still
// counts.
TEST_F(UpdateListNames, ANameIsOnTheListWhenALineIsItInCapitals) {
  const ListCase cases[] = {
      {"ADA BYRON\r\nMARA QUILL\r\n", "MARA QUILL", true},
      {"ada byron\r\n", "ADA BYRON", true},
      {"ADA BYRON \r\n", "ADA BYRON", false},
      {"ADA\r\n\x1a"
       "MARA QUILL\r\n",
       "MARA QUILL", false},
      {"", "ADA", false},
      {"ADA", "ADA", true},
      {"\xe4MIL\r\n", "\xe4MIL", true},  // only a-z change case
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)) + " for " + c.Wanted);
    fixture::WriteFile(Directory + "MOX.SEC", std::string(c.Text));
    bbs::ListSearch search = bbs::FindOnList(Directory + "MOX.SEC", c.Wanted);
    // A name that is not there is an ordinary answer, even in an empty list; Failure is kept for a
    // list that could not be read.
    EXPECT_FALSE(search.Failure);
    EXPECT_EQ(search.Found, c.Found);
  }
  EXPECT_EQ(bbs::UpperCaseText("Mara quill-\xe4z"), "MARA QUILL-\xe4Z");
}

// The characters @, [, ` and { stand directly before and behind the two letter ranges, so a range
// check that is off by one shows here.
TEST(UpperCaseText, TurnsOnlyAToZIntoCapitals) {
  struct Case {
    std::string In, Out;
  } cases[] = {
      {"night owl", "NIGHT OWL"},
      {"Night Owl 2nd", "NIGHT OWL 2ND"},
      {"@AZ[`az{", "@AZ[`AZ{"},                  // the neighbours of the letters stay
      {"J\x81rgen \x84ke", "J\x81RGEN \x84KE"},  // code-page letters stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bbs::UpperCaseText(c.In), c.Out) << c.In;
}

TEST_F(UpdateListNames, AListThatCannotBeReadIsAFailureNotAnEnd) {
  bbs::ListSearch missing = bbs::FindOnList(Directory + "MOX.SEC", "ADA");
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Failure.Code, 2);
  EXPECT_EQ(missing.Failure.Operation, "opening");
  // The directory takes the very name that was just missing, so the same call now meets something
  // that exists but cannot be read as a list: code 5 instead of 2.
  std::filesystem::create_directory(Directory + "MOX.SEC");
  bbs::ListSearch directory = bbs::FindOnList(Directory + "MOX.SEC", "ADA");
  EXPECT_EQ(directory.Failure.Code, 5);
  EXPECT_EQ(directory.Failure.File, Directory + "MOX.SEC");
}

}  // namespace

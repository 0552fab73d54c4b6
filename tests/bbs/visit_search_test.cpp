// The SYSTEM.LOG visit search over whole blocks against the line-by-line search
// of the rules: the same visit line, and the reader left at the same line, on the
// design's cases and on random logs, at block sizes that put every line end, CR LF
// pair and visit line across a block's edge somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bbs/system_log.hpp"
#include "bbs/text_file.hpp"
#include "bbs/text_search.hpp"
#include "bbs/visit_reference.hpp"
#include "fixture/writer.hpp"

namespace {

// Runs the block search and the line-by-line search over the same log file and demands equal
// outcomes. Compare writes the log, and SearchIn opens it at one block size, searches, then reads
// the remaining lines, so a reader left in the wrong place shows up as a wrong rest. The design's
// cases also carry their own expected answers, while the random logs lean on the reference alone.
// A last test checks the byte searches directly on texts in memory.
const bbs::VisitKeys Keys{"ADA BYRON online", "10:15", "10:14", "19-Mar-96"};
// Size 1 splits each CR LF pair between two blocks. Compare returns the outcome of the last size,
// so the largest has to stay at the end.
const std::size_t BlockSizes[] = {1, 2, 3, 5, 16, 17, 31, 100, 4096, 64 * 1024};

// What a search leaves: whether it found, the visit line, the lines after it.
struct Outcome {
  bool Found = false;
  std::string VisitLine;
  std::vector<std::string> Rest;
  bool Failed = false;
  // The defaulted comparison takes in Failed as well, so a read error in one search alone counts
  // as a difference.
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by its name and signature when an EXPECT_EQ on outcomes fails;
// PrintToString escapes CR, LF and other control characters, which would garble the message.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << (o.Found ? "found " + testing::PrintToString(o.VisitLine) : std::string("not found"))
       << ", then " << testing::PrintToString(o.Rest) << (o.Failed ? ", failed" : "");
}

template <typename Search>
Outcome SearchIn(const std::string& file, std::size_t blockSize, const bbs::VisitKeys& keys,
                 Search search) {
  bbs::TextReader reader;
  EXPECT_TRUE(bbs::OpenText(reader, file, blockSize));
  Outcome outcome;
  outcome.Found = search(reader, keys, outcome.VisitLine);
  // Reading on with the same reader is what reveals where the search left it: one line too many or
  // too few consumed changes Rest.
  std::string_view line;
  while (bbs::NextLine(reader, line, 255)) outcome.Rest.emplace_back(line);
  outcome.Failed = static_cast<bool>(reader.Failure);
  return outcome;
}

class VisitSearch : public ::testing::Test {
 protected:
  // The slash is added here because Compare joins the directory and the file name by plain
  // concatenation.
  void SetUp() override { Directory = fixture::TempDirectory("visit-search") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Directory); }
  // Both searches on the log at every block size: the same outcome; the block
  // search's at the largest size.
  Outcome Compare(const std::string& log, const bbs::VisitKeys& keys = Keys) {
    const std::string file = Directory + "SYSTEM.LOG";
    fixture::WriteFile(file, log);
    // The reference runs once, at the largest block size, and serves as the yardstick for each
    // size the block search is tried at.
    const Outcome expected = SearchIn(file, 64 * 1024, keys, visit_reference::FindVisitLineByLine);
    Outcome found;
    for (std::size_t blockSize : BlockSizes) {
      found = SearchIn(file, blockSize, keys, bbs::FindVisit);
      EXPECT_EQ(found, expected) << "blocks of " << blockSize << " in "
                                 << testing::PrintToString(log);
    }
    return found;
  }
  std::string Directory;
};

struct DesignCase {
  const char* Name;
  std::string Log;
  bool Found;
  const char* VisitLine;
};

// Seventeen characters stand before the "***", the same place RandomLog gives it with noise(17).
const std::string Opening = "---------------  ***  start";

TEST_F(VisitSearch, TheDesignsCasesGiveTheSameVisitAtEveryBlockSize) {
  // The name must end within the first 100 characters of a line: date and time take 15, so 69
  // spaces and the 16 of "ADA BYRON online" end at exactly 100 and match, while 80 spaces end at
  // 111 and don't.
  const DesignCase cases[] = {
      {"two visits: the first",
       Opening + "\r\n19-Mar-96 10:15 ADA BYRON online 1\r\n" + Opening +
           "\r\n19-Mar-96 10:15 ADA BYRON online 2\r\n",
       true, "19-Mar-96 10:15 ADA BYRON online 1"},
      {"an opening line after an opening line is the candidate",
       Opening + "\r\n" + Opening +
           " ADA BYRON online 19-Mar-96 10:15\r\n19-Mar-96 10:15 ADA "
           "BYRON online\r\n",
       true, "---------------  ***  start ADA BYRON online 19-Mar-96 10:15"},
      {"three opening lines: the third opens",
       Opening + "\r\n" + Opening + "\r\n" + Opening + "\r\n19-Mar-96 10:15 ADA BYRON online\r\n",
       true, "19-Mar-96 10:15 ADA BYRON online"},
      {"two opening lines: the second is consumed",
       Opening + "\r\n" + Opening + "\r\n19-Mar-96 10:15 ADA BYRON online\r\n", false, ""},
      {"the minute earlier", Opening + "\r\n19-Mar-96 10:14 ADA BYRON online\r\n", true,
       "19-Mar-96 10:14 ADA BYRON online"},
      {"another minute", Opening + "\r\n19-Mar-96 10:13 ADA BYRON online\r\n", false, ""},
      {"the day before, past midnight", Opening + "\r\n18-Mar-96 10:15 ADA BYRON online\r\n", false,
       ""},
      {"a block at the file's end without a line end",
       Opening + "\r\n19-Mar-96 10:15 ADA BYRON online", true, "19-Mar-96 10:15 ADA BYRON online"},
      {"an opening line at the end", "x\r\n" + Opening, false, ""},
      {"ended by a *** line",
       Opening + "\r\n19-Mar-96 10:15 ADA BYRON online\r\nDownload\r\n" + std::string(18, '-') +
           "***\r\nafter\r\n",
       true, "19-Mar-96 10:15 ADA BYRON online"},
      {"CR only", Opening + "\r19-Mar-96 10:15 ADA BYRON online\rnext\r", true,
       "19-Mar-96 10:15 ADA BYRON online"},
      {"LF only", Opening + "\n19-Mar-96 10:15 ADA BYRON online\nnext\n", true,
       "19-Mar-96 10:15 ADA BYRON online"},
      {"LF CR is two line ends", Opening + "\n\r19-Mar-96 10:15 ADA BYRON online\r\n", false, ""},
      {"the name beyond character 100",
       Opening + "\r\n19-Mar-96 10:15" + std::string(80, ' ') + "ADA BYRON online\r\n", false, ""},
      {"the name ending at character 100",
       Opening + "\r\n19-Mar-96 10:15" + std::string(69, ' ') + "ADA BYRON online\r\n", true, ""},
      {"byte 26 ends the text first", Opening + "\r\n\x1a" + "19-Mar-96 10:15 ADA BYRON online",
       false, ""},
      {"the name without the date, then with it",
       Opening + "\r\n10:15 ADA BYRON online\r\n" + Opening +
           "\r\n19-Mar-96 10:15 ADA BYRON online\r\n",
       true, "19-Mar-96 10:15 ADA BYRON online"},
  };
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Outcome outcome = Compare(c.Log);
    // Compare only shows that the two searches agree; the table's own answer catches a mistake
    // they share.
    EXPECT_EQ(outcome.Found, c.Found);
    // An empty VisitLine in a found case means the text is not spelled out in the table; Compare
    // has still held it against the reference.
    if (c.Found && *c.VisitLine) {
      EXPECT_EQ(outcome.VisitLine, c.VisitLine);
    }
  }
}

TEST_F(VisitSearch, ANameThatNoLineCanHoldIsNeverFound) {
  // The bytes of the first name followed by " online" do stand in this log, but across a line end.
  // A search over raw blocks that ignored line ends would report them.
  const std::string log = Opening + "\r\n19-Mar-96 10:15 ADA\r\nBYRON online\r\n";
  for (const char* name : {"ADA\r\nBYRON", "ADA\nBYRON", "ADA\x1a"}) {
    bbs::VisitKeys keys = Keys;
    keys.NameOnline = std::string(name) + " online";
    EXPECT_FALSE(Compare(log, keys).Found) << testing::PrintToString(name);
  }
}

// Random logs of opening lines, near misses and visits, with every kind of line
// end; few enough lines that the candidates' order matters often.
std::string RandomLog(std::mt19937& random) {
  // Gives 0 to n - 1; n must be above zero because of the remainder.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto noise = [&](int length) {
    // Sixteen characters, matching pick(16) below, taken mostly from the keys and the opening
    // mark, so noise can come close to a match by chance.
    static const std::string letters = "ab *-:19ADNYRBO\t";
    std::string text;
    for (int i = 0; i < length; ++i) text += letters[static_cast<std::size_t>(pick(16))];
    return text;
  };
  const char* times[] = {"10:15", "10:14", "10:16"};
  const char* dates[] = {"19-Mar-96", "18-Mar-96"};
  // The picks below use the lengths of these arrays as literals, so an added entry needs its pick
  // changed too. Three of the five names contain the wanted one once " online" follows; "ADA BYRO"
  // falls one letter short.
  const char* names[] = {"ADA BYRON", "ADA BYRO", "ADA BYRONADA BYRON", "ADA BYRON", "MARA QUILL"};
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n", "\r\r\n", "\n\r"};
  std::string log;
  const int lines = 1 + pick(40);
  for (int i = 0; i < lines; ++i) {
    switch (pick(6)) {
      case 0:
      case 1:
        log += noise(17) + "***" + noise(pick(30));
        break;
      case 2:
      case 3:
        // One line in three gets 60 to 109 characters in front. Date, time, spaces and "ADA BYRON
        // online" take 32, so a prefix of 68 ends the name at character 100 and 69 pushes it past
        // the limit; both sides of the limit occur.
        log += noise(pick(3) == 0 ? 60 + pick(50) : pick(4)) + dates[pick(2)] + " " +
               times[pick(3)] + " " + names[pick(5)] + " online" + noise(pick(20));
        break;
      case 4:
        log += noise(pick(120));
        break;
      default:
        break;  // an empty line
    }
    // The last line goes without a line end half the time, to cover a text that stops in mid-line.
    if (i + 1 < lines || pick(2) == 0) log += ends[pick(6)];
    // Byte 26 ends the text, so it is kept rare; otherwise most lines would lie behind it, unread.
    if (pick(200) == 0) log += '\x1a';
  }
  return log;
}

TEST_F(VisitSearch, RandomLogsGiveWhatTheLineByLineSearchGives) {
  // A fixed seed, so that a failing round comes back on the next run.
  std::mt19937 random(19940316);
  int found = 0;
  for (int round = 0; round < 1500 && !HasFailure(); ++round)
    found += Compare(RandomLog(random)).Found;
  // Both outcomes must be common, or the comparison proves little.
  EXPECT_GT(found, 200);
  // If a failure stopped the loop early, the counts may miss these bounds too; the first message
  // is the one to follow.
  EXPECT_LT(found, 1300);
}

// ---- the byte searches under it ----

TEST(TextSearch, LineEndsAndTextsAtEveryPlaceAndLength) {
  // Short texts take the narrow steps, long ones the wide steps and then the narrow.
  for (std::size_t length = 0; length < 300; length += length < 70 ? 1 : 7) {
    // Place equal to length stands for a text without a line end: FindLineEnd then returns end,
    // but FindLastLineEnd returns a null pointer.
    for (std::size_t place = 0; place <= length; ++place) {
      std::string text(length, 'x');
      if (place < length) text[place] = place % 2 ? '\r' : '\n';
      const char* begin = text.data();
      const char* end = begin + length;
      SCOPED_TRACE(std::to_string(place) + " of " + std::to_string(length));
      EXPECT_EQ(bbs::FindLineEnd(begin, end), begin + place);
      EXPECT_EQ(bbs::FindLastLineEnd(begin, end), place < length ? begin + place : nullptr);
      // "abc" overwrites the line end at the same place, and the length stays the same, so end
      // still marks the end of the text.
      if (place + 3 <= length) {
        text.replace(place, 3, "abc");
        // A lone 'c' at the very end repeats the last letter of the searched text without the "ab"
        // before it, as in "abcc" for length 4 and place 0; the match must still be at place.
        text.back() = length > place + 3 ? 'c' : text.back();
        EXPECT_EQ(bbs::FindText(begin, end, "abc"), begin + place);
      }
      // Where "abc" was written, "abd" agrees in two letters and fails only on the third.
      EXPECT_EQ(bbs::FindText(begin, end, "abd"), nullptr);
    }
  }
  const std::string two = "a\rb\nc";
  EXPECT_EQ(bbs::FindLastLineEnd(two.data(), two.data() + two.size()), two.data() + 3);
  // The match starts at 2, inside the run of a's: a search that skipped ahead after the partial
  // matches at 0 and 1 would miss it.
  const std::string overlap = "aaaab";
  EXPECT_EQ(bbs::FindText(overlap.data(), overlap.data() + 5, "aab"), overlap.data() + 2);
}

}  // namespace

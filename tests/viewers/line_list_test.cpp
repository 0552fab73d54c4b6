// The line list, its window, the scrolling keys, printing, and the viewers' reader.
#include "viewers/line_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>

#include "bbs/text_file.hpp"
#include "platform/console.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"
#include "support/screen_test.hpp"
#include "viewer_fixture.hpp"
#include "viewers/log_reader.hpp"

namespace {

using namespace viewers;
using support::AttrsAre;
using support::RowsAre;
using viewers_test::PrintedLines;
using viewers_test::ViewerTest;

// Counting starts at 1, so the text at vector index i carries the number i + 1, the same as its
// one-based position in a list filled from it.
std::vector<std::string> Numbered(int count, const std::string& stem = "line ") {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(stem + std::to_string(i));
  return lines;
}

void Fill(LineList& list, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) AppendLine(list, line);
}

// A window over the whole list with the viewers' usual numbers.
LineWindow WindowOver(const LineList& list, int rightBound = 1, int page = 7) {
  LineWindow window;
  window.TopLine = 1;
  window.LineLimit = list.Count + 1;
  window.NodeCount = list.Count;
  window.RightBound = rightBound;
  window.Page = page;
  return window;
}

// ---- the reader agrees with the toolkit's DOS text lines ----

struct TextCase {
  const char* Name;
  // A std::string rather than a C string, because one of the cases holds NUL bytes.
  std::string Bytes;
};

class ReaderAgrees : public ViewerTest, public ::testing::WithParamInterface<TextCase> {};

std::vector<std::string> ToolkitLines(const std::string& file, std::size_t maxLength) {
  bbs::TextReader reader;
  bbs::OpenText(reader, file);
  std::vector<std::string> lines;
  std::string line;
  while (bbs::ReadLine(reader, line, maxLength)) lines.push_back(line);
  bbs::CloseText(reader);
  EXPECT_FALSE(reader.Failure) << reader.Failure.Reason;
  return lines;
}

std::vector<std::string> ReaderLines(const std::string& file, std::size_t maxLength,
                                     std::size_t blockSize) {
  LogReader reader;
  OpenLog(reader, file, blockSize);
  std::vector<std::string> lines;
  // The view is turned into a string of its own by emplace_back before the next read, so the
  // result does not lean on the reader once it is closed.
  std::string_view line;
  while (NextLogLine(reader, line, maxLength)) lines.emplace_back(line);
  // A false return from NextLogLine has to mean the end of the text, not a stop halfway through.
  EXPECT_TRUE(LogEnded(reader));
  CloseLog(reader);
  return lines;
}

TEST_P(ReaderAgrees, LineForLineAtEveryBlockSize) {
  std::string file = Path("TEXT.TXT");
  fixture::WriteFile(file, GetParam().Bytes);
  // A maximum of 3 cuts even words such as "three", so the short cases test cutting too; with 255
  // only the 300-character line is too long.
  for (std::size_t maxLength : {std::size_t{3}, std::size_t{255}}) {
    std::vector<std::string> expected = ToolkitLines(file, maxLength);
    // Block size 1 puts every CR LF pair across two reads, and 2, 3 and 5 shift where the boundary
    // falls. 64 KiB takes each of these texts whole, the longest being under 400 bytes.
    for (std::size_t block : {1, 2, 3, 5, 64 * 1024})
      EXPECT_EQ(ReaderLines(file, maxLength, block), expected)
          << GetParam().Name << ", block " << block << ", lines of at most " << maxLength;
  }
}

// A file kept whole: the lines handed over while it loads, and the lines the
// list gives back, are the toolkit's lines cut at 255.
std::vector<std::string> LoadedLines(const std::string& file, LineList& list) {
  std::vector<std::string> taken;
  const LinePosition before = list.Count;
  bbs::FileFailure failure =
      LoadFileLines(list, file, [&](std::string_view line) { taken.emplace_back(line); });
  EXPECT_FALSE(failure) << failure.Operation << " " << failure.Reason;
  std::vector<std::string> listed;
  for (LinePosition i = before + 1; i <= list.Count; ++i) listed.emplace_back(TextOf(list, i));
  EXPECT_EQ(listed, taken);
  return taken;
}

TEST_P(ReaderAgrees, AFileKeptWholeHasTheSameLines) {
  std::string file = Path("TEXT.TXT");
  fixture::WriteFile(file, GetParam().Bytes);
  LineList list;
  EXPECT_EQ(LoadedLines(file, list), ToolkitLines(file, 255)) << GetParam().Name;
  // Lines appended after the load come after the file's.
  AppendLine(list, "appended");
  EXPECT_EQ(LastText(list), "appended");
  EXPECT_EQ(list.Count, list.File.Count + 1);
  // Into a list that holds lines already, the file's lines are appended as copies.
  LineList before;
  AppendLine(before, "first");
  std::vector<std::string> copied = LoadedLines(file, before);
  EXPECT_EQ(copied, ToolkitLines(file, 255));
  EXPECT_EQ(TextOf(before, 1), "first");
  EXPECT_EQ(before.File.Count, 0);
  EXPECT_EQ(before.File.Text, nullptr);
}

// The shape of a text counted from blocks split anywhere is the shape of the
// file as the list loads it: its lines, its long steps, its copied bytes.
TEST_P(ReaderAgrees, TheShapeCountedInBlocksIsTheShapeOfTheLoadedFile) {
  const std::string& bytes = GetParam().Bytes;
  std::string file = Path("TEXT.TXT");
  fixture::WriteFile(file, bytes);
  LineList list;
  std::uint64_t copied = 0;
  for (const std::string& line : LoadedLines(file, list)) copied += 1 + line.size();
  const FileShape loaded{.Size = list.File.TextSize,
                         .Lines = static_cast<std::uint64_t>(list.File.Count),
                         .LongSteps = list.File.LongSteps.size(),
                         .CopiedBytes = copied};
  auto same = [](const FileShape& a, const FileShape& b) {
    return a.Size == b.Size && a.Lines == b.Lines && a.LongSteps == b.LongSteps &&
           a.CopiedBytes == b.CopiedBytes;
  };
  const std::string_view text(bytes);
  // Every split in two and in three places, the third one sparser in a longer text.
  const std::size_t stride = text.size() > 400 ? 37 : 1;
  for (std::size_t first = 0; first <= text.size(); ++first)
    for (std::size_t second = first; second <= text.size();
         second += second < first + 2 ? 1 : stride) {
      ShapeCount count;
      CountShape(count, text.substr(0, first));
      CountShape(count, text.substr(first, second - first));
      CountShape(count, text.substr(second));
      const FileShape shape = FinishShape(count);
      ASSERT_TRUE(same(shape, loaded))
          << GetParam().Name << " split at " << first << " and " << second << ": lines "
          << shape.Lines << " / " << loaded.Lines << ", long steps " << shape.LongSteps << " / "
          << loaded.LongSteps << ", copied " << shape.CopiedBytes << " / " << loaded.CopiedBytes
          << ", size " << shape.Size << " / " << loaded.Size;
    }
  const FileShape worst = WorstShape(bytes.size());
  EXPECT_GE(worst.Lines, loaded.Lines);
  EXPECT_GE(worst.LongSteps, loaded.LongSteps);
  EXPECT_GE(worst.CopiedBytes, loaded.CopiedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReaderAgrees,
    ::testing::Values(
        TextCase{"empty", ""}, TextCase{"crlf", "one\r\ntwo\r\n"}, TextCase{"lf", "one\ntwo\n"},
        TextCase{"cr", "one\rtwo\r"}, TextCase{"no last end", "one\r\ntwo"},
        TextCase{"empty lines", "\r\n\r\n\n\r\rx\r\n"}, TextCase{"lf cr is two ends", "a\n\rb\r\n"},
        TextCase{"byte 26 ends the text", "one\r\ntw\x1Ao\r\nthree\r\n"},
        TextCase{"byte 26 after an end", "one\r\n\x1A\r\nrest"},
        TextCase{"long lines cut", std::string(300, 'x') + "\r\n" + std::string(70, 'y') + "\rz"},
        TextCase{"long steps", std::string(253, 'a') + "\r\n" + std::string(254, 'b') + "\n\r" +
                                   std::string(400, 'c') + "\r\r\n" + std::string(20, 'd')},
        TextCase{"nul bytes kept", std::string("a\0b\r\n\0", 6)}),
    viewers_test::CaseName());

// ---- the list ----

TEST(LineListTest, KeepsFileOrderAndCutsAt255) {
  LineList list;
  std::vector<std::string> lines =
      Numbered(3000, std::string(40, 'x'));  // more than one text block
  lines[5] = std::string(300, 'L');
  // An empty line still takes a position; if it were dropped, each later line would be found one
  // place too early.
  lines[6] = "";
  Fill(list, lines);
  ASSERT_EQ(list.Count, 3000);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = lines[i].substr(0, 255);
    ASSERT_EQ(TextOf(list, static_cast<LinePosition>(i + 1)), expected) << "line " << i + 1;
  }
  EXPECT_EQ(LastText(list), lines.back());
  // Positions on either side of the valid range 1 to Count give an empty text instead of failing.
  EXPECT_EQ(TextOf(list, 0), "");
  EXPECT_EQ(TextOf(list, 3001), "");
  FreeLineList(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.BytesHeld, 0u);
  EXPECT_TRUE(list.TextBlocks.empty());
}

// A list holds its lines in about their file's size, whatever their length: the
// bytes it holds (blocks and indexes, by its own accounting) against a file of
// the same lines ended by a single LF, the smallest such file.
struct SizeCase {
  const char* Name;
  // Makes the line from its index, so the test can rebuild any line for comparison without keeping
  // a second copy of the text. The same index must give the same text on every call.
  std::function<std::string(int)> Line;
  int Lines;
  double MostPerFileByte;
};

class ListSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ListSize, HoldsWithinASmallFactorOfTheFileAndFindsEveryLine) {
  const SizeCase& c = GetParam();
  LineList list;
  std::size_t fileBytes = 0;
  for (int i = 0; i < c.Lines; ++i) {
    std::string line = c.Line(i);
    // The full length counts here, plus one for the LF, even where the list keeps just 255
    // characters. That is why the case of 300 to 306 characters can ask for a factor of 1.0.
    fileBytes += line.size() + 1;
    AppendLine(list, line);
  }
  ASSERT_EQ(list.Count, c.Lines);
  // The 2 MiB on top is a fixed allowance whatever the file's size. For two million empty lines
  // the file is 2,000,000 bytes, so the bound is 2,600,000 + 2,097,152 = 4,697,152 bytes.
  EXPECT_LE(static_cast<double>(list.BytesHeld),
            c.MostPerFileByte * static_cast<double>(fileBytes) + 2.0 * 1024 * 1024)
      << c.Name << ": " << list.BytesHeld << " bytes held for a file of " << fileBytes;
  // Every position, in an order that jumps across groups and blocks.
  for (LinePosition step : {LinePosition{1}, LinePosition{7919}}) {
    // 7919 shares no factor with the line counts used, which are built from 2s and 5s, so the pass
    // with step 1 meets every position exactly once. With 20,000 lines it goes 1, 7920, 15839,
    // 3758. The product reaches about 15.8 billion for two million lines, so LinePosition has to
    // be wider than 32 bits.
    for (LinePosition i = 0; i < c.Lines; i += step) {
      LinePosition position = (i * 7919) % c.Lines + 1;
      ASSERT_EQ(TextOf(list, position), c.Line(static_cast<int>(position - 1)).substr(0, 255))
          << c.Name << ", line " << position;
    }
  }
}

// In the mixed case 37 is odd, so i * 37 % 256 runs through every length from 0 to 255 once in
// each 256 lines, empty lines included.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ListSize,
    ::testing::Values(
        SizeCase{"empty", [](int) { return std::string(); }, 2'000'000, 1.3},
        SizeCase{"one character", [](int) { return std::string("x"); }, 1'000'000, 1.15},
        SizeCase{"log lines",
                 [](int i) { return "24-Dec-91 14:25  Download number " + std::to_string(i); },
                 500'000, 1.05},
        SizeCase{"255 characters", [](int i) { return std::string(255, char('a' + i % 26)); },
                 20'000, 1.05},
        SizeCase{"cut at 255", [](int i) { return std::string(300 + i % 7, 'L'); }, 20'000, 1.0},
        SizeCase{"mixed",
                 [](int i) { return std::string(static_cast<std::size_t>(i * 37 % 256), 'm'); },
                 100'000, 1.05}),
    viewers_test::CaseName());

struct ReadEdgeCase {
  const char* Name;
  std::size_t Before;  // bytes of the piece before the loader's 1 MiB read ends
  std::string Piece;
  std::vector<std::string> Lines;  // the piece's lines, cut at 255
};

// Where one read of the file ends and the next begins, a line may be cut in
// two, a CR LF pair split, a line of more than 255 characters half read: the
// lines handed on and the lines kept are those of the piece all the same.
TEST(FileLinesTest, ALineCutByTheEndOfAReadIsOneLine) {
  constexpr std::size_t ReadEnd = 1024 * 1024;
  const ReadEdgeCase cases[] = {
      {"CR LF split", 1, "\r\nnext\r\n", {"", "next"}},
      {"lone CR at the end", 1, "\rnext\n", {"", "next"}},
      {"line end last", 4, "end\nnext\n", {"end", "next"}},
      {"short line split", 2, "abcd\r\nz", {"abcd", "z"}},
      {"long line split",
       300,
       std::string(600, 'L') + "\r\nafter\r\n",
       {std::string(255, 'L'), "after"}},
      {"long line split after its cut", 10, std::string(600, 'M') + "\r", {std::string(255, 'M')}},
  };
  const std::string directory = fixture::TempDirectory("file-lines");
  const std::string name = directory + "/ERRORS.LOG";
  for (const ReadEdgeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lines of 50 characters up to the piece, the last one padded to end right before it.
    const std::size_t start = ReadEnd - c.Before;
    std::string text;
    std::vector<std::string> lines;
    while (text.size() + 51 + 51 <= start) {
      lines.emplace_back(50, 'f');
      text += lines.back() + "\n";
    }
    lines.emplace_back(start - text.size() - 1, 'p');
    text += lines.back() + "\n";
    ASSERT_EQ(text.size(), start);
    text += c.Piece;
    lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
    fixture::WriteFile(name, text);

    LineList list;
    std::vector<std::string> taken;
    ASSERT_FALSE(
        LoadFileLines(list, name, [&](std::string_view line) { taken.emplace_back(line); }));
    ASSERT_EQ(taken.size(), lines.size());
    EXPECT_TRUE(std::equal(taken.end() - 4, taken.end(), lines.end() - 4));
    ASSERT_EQ(list.Count, static_cast<LinePosition>(lines.size()));
    for (LinePosition i = list.Count - 4; i <= list.Count; ++i)
      EXPECT_EQ(TextOf(list, i), lines[static_cast<std::size_t>(i - 1)]) << "line " << i;
    FreeLineList(list);
  }
  std::filesystem::remove_all(directory);
}

// A file kept whole, of lines of every length and line end, across many groups:
// every position in a jumping order, lines appended after it, the bytes held
// against the file's size, and all of it given back at once.
TEST(FileLinesTest, EveryPositionOfALargeFileAndTheLinesAppendedAfterIt) {
  const std::string directory = fixture::TempDirectory("file-lines");
  const std::string name = directory + "/ERRORS.LOG";
  std::vector<std::string> lines;
  std::string text;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 100'000; ++i) {
    // Mostly short lines, some of 254 to 2,000 characters (steps kept apart).
    std::size_t length = i % 97 == 0 ? 254 + static_cast<std::size_t>(i % 1747) : i % 41;
    std::string line(length, static_cast<char>('a' + i % 26));
    if (!line.empty()) line.front() = 'V';
    lines.push_back(line.substr(0, 255));
    text += line + ends[i % 3];
  }
  fixture::WriteFile(name, text);
  LineList list;
  std::size_t taken = 0;
  ASSERT_FALSE(LoadFileLines(list, name, [&](std::string_view) { ++taken; }));
  ASSERT_EQ(list.Count, 100'000);
  EXPECT_EQ(taken, 100'000u);
  EXPECT_FALSE(list.File.LongSteps.empty());
  EXPECT_LE(static_cast<double>(list.BytesHeld),
            static_cast<double>(text.size()) + 1.3 * 100'000 + 2.0 * 1024 * 1024);
  for (LinePosition step : {LinePosition{1}, LinePosition{7919}})
    for (LinePosition i = 0; i < list.Count; i += step) {
      LinePosition position = (i * 7919) % list.Count + 1;
      ASSERT_EQ(TextOf(list, position), lines[static_cast<std::size_t>(position - 1)])
          << "line " << position;
    }
  for (int i = 0; i < 100; ++i) AppendLine(list, "added " + std::to_string(i));
  EXPECT_EQ(TextOf(list, 100'000), lines.back());
  EXPECT_EQ(TextOf(list, 100'001), "added 0");
  EXPECT_EQ(LastText(list), "added 99");
  // The window walks from the file's lines into the appended ones.
  LinePosition top = 99'995;
  LineUp(0, top, list);
  LineDown(3, top, list);
  EXPECT_EQ(TextOf(list, top), lines[99'997]);
  FreeLineList(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.BytesHeld, 0u);
  EXPECT_EQ(list.File.Text, nullptr);
  std::filesystem::remove_all(directory);
}

// A file larger than the budget, of few long lines: its lines are copied cut at
// 255, which fits; a file whose lines do not fit either fails as memory would.
TEST(FileLinesTest, AFileTooLargeToHoldWholeHasItsLinesCopied) {
  platform::test::Reset();
  const std::string directory = fixture::TempDirectory("file-lines");
  const std::string name = directory + "/ERRORS.LOG";
  fixture::WriteFile(name, std::string(400'000, 'L') + "\r\n" + std::string(300'000, 'M'));
  // What the process may take, less the reserve, is about 200,000 bytes.
  platform::test::SetMemoryAvailable((16 * 1024 * 1024 + 200'000) * 16 / 15);
  LineList list;
  list.Budget = 200'000;
  std::vector<std::string> taken;
  ASSERT_FALSE(LoadFileLines(list, name, [&](std::string_view line) { taken.emplace_back(line); }));
  EXPECT_EQ(taken, (std::vector<std::string>{std::string(255, 'L'), std::string(255, 'M')}));
  EXPECT_EQ(list.File.Count, 0);
  EXPECT_EQ(TextOf(list, 2), std::string(255, 'M'));
  EXPECT_LE(list.BytesHeld, 200'000u);

  fixture::WriteFile(name, std::string(300'000, '\n'));
  LineList many;
  many.Budget = 200'000;
  EXPECT_THROW(LoadFileLines(many, name, [](std::string_view) {}), std::bad_alloc);
  platform::test::Reset();
  std::filesystem::remove_all(directory);
}

// What the process must have free for Room() to leave `room` after the reserve
// (16 MiB and a sixteenth).
std::uint64_t AvailableLeaving(std::uint64_t room) {
  return (room + 16 * 1024 * 1024) * 16 / 15 + 16;
}

FileShape ShapeOfText(std::string_view text) {
  ShapeCount count;
  CountShape(count, text);
  return FinishShape(count);
}

// The need worked out from a file's shape is what its load takes at most, both
// ways, for short lines and for long ones: a list given exactly that budget,
// and no more memory when it asks again, loads it; and the need is not far above
// what the list holds after. The worst shape of the file's size needs more still.
struct NeedCase {
  const char* Name;
  std::function<std::string(int)> Line;
  int Lines;
};

class LoadNeed : public ::testing::TestWithParam<NeedCase> {};

TEST_P(LoadNeed, ALoadTakesNoMoreThanItsNeedKeptWholeOrCopied) {
  const NeedCase& c = GetParam();
  platform::test::Reset();
  const std::string directory = fixture::TempDirectory("load-need");
  const std::string name = directory + "/ERRORS.LOG";
  std::string text;
  for (int i = 0; i < c.Lines; ++i) text += c.Line(i);
  fixture::WriteFile(name, text);
  const FileShape shape = ShapeOfText(text);
  ASSERT_EQ(shape.Lines, static_cast<std::uint64_t>(c.Lines));
  const std::uint64_t whole = WholeFileNeed(shape), copied = CopiedLinesNeed(shape);
  EXPECT_GE(WholeFileNeed(WorstShape(text.size())), whole);
  EXPECT_GE(CopiedLinesNeed(WorstShape(text.size())), copied);
  // Memory asked for again is not there: the list must stay within what it was given.
  platform::test::SetMemoryAvailable(0);
  auto near = [](std::uint64_t need, std::size_t held) {
    return static_cast<double>(need) <= 1.05 * static_cast<double>(held) + 1024 * 1024;
  };

  LineList kept;
  kept.Budget = static_cast<std::size_t>(whole);
  ASSERT_NO_THROW(LoadFileLines(kept, name, [](std::string_view) {}));
  EXPECT_EQ(kept.File.Count, c.Lines);
  EXPECT_LE(kept.BytesHeld, whole);
  EXPECT_TRUE(near(whole, kept.BytesHeld)) << whole << " for " << kept.BytesHeld;

  // Into a list that holds a line already, the lines are copied.
  LineList lines;
  AppendLine(lines, "first");
  lines.Budget = lines.BytesHeld + static_cast<std::size_t>(copied);
  ASSERT_NO_THROW(LoadFileLines(lines, name, [](std::string_view) {}));
  EXPECT_EQ(lines.File.Count, 0);
  EXPECT_EQ(lines.Count, c.Lines + 1);
  EXPECT_LE(lines.BytesHeld, lines.Budget);
  EXPECT_TRUE(near(copied, lines.BytesHeld)) << copied << " for " << lines.BytesHeld;
  platform::test::Reset();
  std::filesystem::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LoadNeed,
    ::testing::Values(
        NeedCase{"empty CR LF lines", [](int) { return std::string("\r\n"); }, 1'000'000},
        NeedCase{"empty LF lines", [](int) { return std::string("\n"); }, 1'000'000},
        NeedCase{
            "log lines",
            [](int i) { return "24-Dec-91 14:25  Download number " + std::to_string(i) + "\r\n"; },
            200'000},
        NeedCase{"long lines",
                 [](int i) {
                   return std::string(300 + static_cast<std::size_t>(i % 1700), 'L') + "\r\n";
                 },
                 5'000},
        NeedCase{
            "mixed",
            [](int i) { return std::string(static_cast<std::size_t>(i * 37 % 600), 'm') + "\n"; },
            50'000}),
    viewers_test::CaseName());

// How a file of two million empty CR LF lines (4 MB, 6.6 MB kept whole, 2.6 MB
// copied, 9.6 MB for the worst file of its size) loads as the room shrinks:
// whole from its size alone, with its pages kept in the page cache or (the
// room too small for them as well) dropped as they are read; whole after its
// lines were counted; copied; or refused before anything is taken. Never more
// held than the room. The pages of a first reading that counts the lines are
// dropped too.
TEST(LoadWay, TheRoomDecidesBeforeTheLoadTakesAnything) {
  const std::string directory = fixture::TempDirectory("load-way");
  const std::string name = directory + "/ERRORS.LOG";
  constexpr int Lines = 2'000'000;
  std::string text;
  for (int i = 0; i < Lines; ++i) text += "\r\n";
  fixture::WriteFile(name, text);
  constexpr std::uint64_t MiB = 1024 * 1024;
  enum class Way { Whole, Copied, Refused };
  struct Case {
    std::uint64_t Room;
    Way Expected;
    int Dropped;  // readings of the file whose pages were dropped
  };
  const Case cases[] = {{16 * MiB, Way::Whole, 0},
                        {12 * MiB, Way::Whole, 1},
                        {7 * MiB + MiB / 2, Way::Whole, 2},
                        {5 * MiB, Way::Copied, 1},
                        {2 * MiB, Way::Refused, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Room);
    platform::test::Reset();
    platform::test::SetMemoryAvailable(AvailableLeaving(c.Room));
    LineList list;
    list.Budget = MemoryBudget();
    ASSERT_GE(list.Budget, c.Room);
    ASSERT_LT(list.Budget, c.Room + 64);
    // Later asks find the room as taken as the list has taken it.
    platform::test::SetMemoryAvailable(0);
    if (c.Expected == Way::Refused) {
      EXPECT_THROW(LoadFileLines(list, name, [](std::string_view) {}), std::bad_alloc);
      EXPECT_EQ(list.BytesHeld, 0u);
      EXPECT_EQ(list.Count, 0);
    } else {
      ASSERT_NO_THROW(LoadFileLines(list, name, [](std::string_view) {}));
      EXPECT_EQ(list.Count, Lines);
      EXPECT_EQ(list.File.Count, c.Expected == Way::Whole ? Lines : 0);
    }
    EXPECT_LE(list.BytesHeld, c.Room);
    // Each block is told of twice, with the one after it: a reading tells of
    // about twice the file's bytes.
    const double told =
        static_cast<double>(platform::test::ForgottenBytes()) / static_cast<double>(text.size());
    EXPECT_EQ(told == 0 ? 0 : told < 2.5 ? 1 : 2, c.Dropped) << told << " times the file";
    if (c.Dropped > 0) {
      EXPECT_GE(told, c.Dropped);
    }
  }
  platform::test::Reset();
  std::filesystem::remove_all(directory);
}

// A file whose size says less than it holds (as under /proc) is read to its end.
TEST(FileLinesTest, AFileLargerThanItsSizeIsReadToItsEnd) {
  LineList list;
  std::vector<std::string> taken;
  ASSERT_FALSE(LoadFileLines(list, "/proc/self/maps",
                             [&](std::string_view line) { taken.emplace_back(line); }));
  ASSERT_GT(taken.size(), 3u);
  EXPECT_NE(taken.front().find('-'), std::string::npos) << taken.front();
  EXPECT_EQ(TextOf(list, list.Count), taken.back());
  bbs::FileFailure missing =
      LoadFileLines(list, "/nonexistent/ERRORS.LOG", [](std::string_view) {});
  EXPECT_EQ(missing.Operation, "opening");
  EXPECT_NE(missing.Code, 0);
}

// Beyond its budget a list fails as memory that has run out would, and keeps
// what it held; the process is asked again first, since memory may have come free.
TEST(LineListBudget, AppendBeyondItFailsAndKeepsTheList) {
  platform::test::Reset();
  LineList list;
  list.Budget = 64 * 1024;
  // With nothing available, asking the process again cannot raise the budget. The lines come to
  // nearly a million bytes of text, far over 64 KiB, so the loop is bound to hit the limit.
  platform::test::SetMemoryAvailable(0);
  std::vector<std::string> lines = Numbered(100'000);
  LinePosition appended = 0;
  EXPECT_THROW(
      {
        for (const std::string& line : lines) {
          AppendLine(list, line);
          // Counted only after the append has returned, so the line that throws is left out. The
          // number is then both the expected Count and the index of the first line still to be
          // added, where the second loop resumes.
          ++appended;
        }
      },
      std::bad_alloc);
  ASSERT_GT(appended, 0);
  EXPECT_LT(appended, 100'000);
  EXPECT_EQ(list.Count, appended);
  EXPECT_LE(list.BytesHeld, 64u * 1024);
  for (LinePosition i = 1; i <= list.Count; ++i)
    ASSERT_EQ(TextOf(list, i), lines[static_cast<std::size_t>(i - 1)]);

  // Memory has come free meanwhile: the list goes on.
  platform::test::SetMemoryAvailable(std::uint64_t{1} << 30);
  for (std::size_t i = static_cast<std::size_t>(appended); i < lines.size(); ++i)
    AppendLine(list, lines[i]);
  EXPECT_EQ(list.Count, 100'000);
  EXPECT_EQ(LastText(list), "line 100000");
  platform::test::Reset();
}

std::string Other(std::string text) {
  std::replace(text.begin(), text.end(), 'a', 'b');
  return text;
}

// Appended lines taken back and appended again, across groups and text blocks:
// the list reads as if the dropped lines had never been there, holds no more
// than before, and appending to the same place again takes no memory. The
// lines of a file kept whole are not taken back.
TEST(LineListDrop, TheNewestAppendedLinesGoAndComeBackAsIfNeverDropped) {
  platform::test::Reset();
  const std::string directory = fixture::TempDirectory("line-drop");
  const std::string name = directory + "/ERRORS.LOG";
  fixture::WriteFile(name, std::string("first\r\nsecond\r\n"));
  // Long lines fill a 16 KiB block within a few groups, so blocks are crossed.
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i)
    lines.push_back(
        (std::string(static_cast<std::size_t>(i % 7 == 0 ? 255 : i % 50), 'a') + std::to_string(i))
            .substr(0, LineMaxLength));
  struct Case {
    int Kept, Dropped;  // lines appended and kept, then lines appended and dropped
    bool FromFile;      // the list begins with a file's lines
  };
  const Case cases[] = {{0, 1, false},  {31, 1, false},   {32, 1, false},  {33, 2, false},
                        {63, 40, true}, {100, 900, true}, {0, 3000, true}, {1, 2999, false}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.Kept) + "+" + std::to_string(c.Dropped);
    LineList list;
    LinePosition fileLines = 0;
    if (c.FromFile) {
      ASSERT_FALSE(LoadFileLines(list, name, [](std::string_view) {}));
      fileLines = 2;
    }
    for (int i = 0; i < c.Kept; ++i) AppendLine(list, lines[static_cast<std::size_t>(i)]);
    const std::size_t heldKept = list.BytesHeld;
    for (int i = c.Kept; i < c.Kept + c.Dropped; ++i)
      AppendLine(list, lines[static_cast<std::size_t>(i)]);
    const std::size_t heldAll = list.BytesHeld;
    for (int i = 0; i < c.Dropped; ++i) ASSERT_TRUE(DropLastLine(list)) << what;
    ASSERT_EQ(list.Count, fileLines + c.Kept) << what;
    EXPECT_LE(list.BytesHeld, heldAll) << what;
    if (c.Kept > 0) {
      EXPECT_EQ(LastText(list), lines[static_cast<std::size_t>(c.Kept - 1)]) << what;
    }
    // Other lines of the same lengths come where the dropped ones were, laid
    // out as those were: the list holds what it held with them.
    for (int i = c.Kept; i < c.Kept + c.Dropped; ++i)
      AppendLine(list, Other(lines[static_cast<std::size_t>(i)]));
    EXPECT_EQ(list.BytesHeld, heldAll) << what;
    EXPECT_GE(heldAll, heldKept) << what;
    ASSERT_EQ(list.Count, fileLines + c.Kept + c.Dropped) << what;
    for (LinePosition i = 1; i <= list.Count; ++i) {
      const auto at = static_cast<std::size_t>(i - fileLines - 1);
      const std::string want = i <= fileLines                  ? (i == 1 ? "first" : "second")
                               : static_cast<int>(at) < c.Kept ? lines[at]
                                                               : Other(lines[at]);
      ASSERT_EQ(TextOf(list, i), want) << what << " line " << i;
    }
    // Dropped down to the file's lines, nothing more goes.
    while (DropLastLine(list)) {
    }
    EXPECT_EQ(list.Count, fileLines) << what;
    if (c.FromFile) {
      EXPECT_EQ(LastText(list), "second") << what;
    }
  }

  // Dropping and appending the same line again where no memory is left.
  LineList list;
  for (int i = 0; i < 64; ++i) AppendLine(list, lines[static_cast<std::size_t>(i)]);
  platform::test::SetMemoryAvailable(0);
  list.Budget = list.BytesHeld;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 33; ++i) ASSERT_TRUE(DropLastLine(list));
    for (int i = 31; i < 64; ++i)
      EXPECT_NO_THROW(AppendLine(list, lines[static_cast<std::size_t>(i)]));
  }
  EXPECT_EQ(TextOf(list, 32), lines[31]);
  EXPECT_EQ(LastText(list), lines[63]);
  platform::test::Reset();
  std::filesystem::remove_all(directory);
}

TEST(LineListBudget, TheBudgetIsWhatTheProcessMayStillTakeLessAReserve) {
  platform::test::Reset();
  EXPECT_EQ(MemoryBudget(), NoMemoryBudget);  // nothing known: no limit
  const std::uint64_t gib = std::uint64_t{1} << 30;
  platform::test::SetMemoryAvailable(gib);
  EXPECT_GT(MemoryBudget(), gib / 4 * 3);
  EXPECT_LT(MemoryBudget(), gib);
  // 8 MiB is no more than the reserve, and the budget must then stop at zero rather than go below
  // it.
  platform::test::SetMemoryAvailable(8 * 1024 * 1024);
  EXPECT_EQ(MemoryBudget(), 0u);
  platform::test::Reset();
}

// ---- the window ----

class WindowTest : public support::ConsoleTest {
 protected:
  // Dots everywhere, so a cell written outside the window shows.
  void SetUp() override {
    support::ConsoleTest::SetUp();
    // Each cell is a character byte followed by its attribute byte. The step of 2 leaves the
    // attributes as the base SetUp made them, and the checks for 0x07 outside the window depend on
    // that.
    for (int i = 0; i < platform::ScreenBytes; i += 2) platform::ScreenMemory[i] = '.';
  }
};

TEST_F(WindowTest, DrawsFourteenRowsFromTheFirstColumnAndBlanksFromTheLimit) {
  LineList list;
  Fill(list, {"alpha", "a", "", "a line longer than the window"});
  // Position 4 is at the limit: it is not drawn although the node exists.
  DrawLineWindow(3, 3, 14, 1, 4, 2, 1, 10, list);
  // The window's text starts at column 5 and is 10 wide, so columns 3, 4 and 15 must keep their
  // dots. Drawing from column 2 of the text turns "alpha" into "lpha" and leaves nothing of "a".
  EXPECT_TRUE(RowsAre(4, {"..........", "..lpha      .", ".." + std::string(10, ' ') + "."}, 3));
  EXPECT_TRUE(RowsAre(7, {".." + std::string(10, ' ') + "."}, 3));
  for (int row = 8; row <= 18; ++row)
    EXPECT_TRUE(RowsAre(row, {".." + std::string(10, ' ') + "."}, 3));
  EXPECT_TRUE(RowsAre(19, {".............."}, 3));
  // 0x1E is foreground 14 on background 1, the third and fourth arguments of the call.
  for (int row = 5; row <= 18; ++row) EXPECT_TRUE(AttrsAre(row, 5, 14, 0x1E));
  EXPECT_TRUE(AttrsAre(5, 15, 15, 0x07));

  DrawLineWindow(3, 3, 14, 1, 5, 3, 3, 10, list);
  EXPECT_TRUE(RowsAre(5, {"          ", "line longe", "          "}, 5));
}

TEST_F(WindowTest, AtTheListsEndTheLastNodeRepeatsButTheLimitBlanksIt) {
  LineList list;
  Fill(list, {"one", "two"});
  // A limit past the list (a careless caller) shows the last node again, never memory beyond it.
  DrawLineWindow(3, 3, 15, 1, 5, 1, 1, 5, list);
  EXPECT_TRUE(RowsAre(5, {"one  ", "two  ", "two  ", "two  ", "     "}, 5));
}

TEST_F(WindowTest, ABackspaceInALineNeverLeavesTheRow) {
  // The last text is split into two literals because "b" is a hex digit and would otherwise be
  // read as part of the \x07 escape.
  LineList list;
  // The console acts on 8 and 7; a backspace at the row's start has nowhere to go.
  Fill(list, {"\b\b\bXY", "ab\bc",
              "a\x07"
              "b"});
  // Padding has to follow the cells really used, not the length of the text: "\b\b\bXY" is five
  // bytes but fills two cells, so four blanks are needed to reach the width of 6.
  DrawLineWindow(3, 3, 14, 1, 4, 1, 1, 6, list);
  EXPECT_TRUE(RowsAre(5, {"..XY    .", "..ac    .", "..ab    ."}, 3));
  for (int row = 5; row <= 7; ++row) EXPECT_TRUE(AttrsAre(row, 5, 10, 0x1E));
  EXPECT_TRUE(AttrsAre(5, 3, 4, 0x07));
}

struct ScrollCase {
  std::vector<int> Keys;
  LinePosition TopLine;
  int ColumnOffset;
};

class ScrollKeys : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollKeys, MoveWithinTheList) {
  LineList list;
  Fill(list, Numbered(20));
  LineWindow window = WindowOver(list, 8);
  // A key that is known but cannot move any further, such as Up on the first line, still counts as
  // handled and returns true.
  for (int key : GetParam().Keys) ASSERT_TRUE(ScrollKey(window, list, key));
  EXPECT_EQ(window.TopLine, GetParam().TopLine);
  EXPECT_EQ(window.ColumnOffset, GetParam().ColumnOffset);
  EXPECT_EQ(TextOf(list, window.TopLine), "line " + std::to_string(window.TopLine));
}

using namespace screen;
// With 20 lines, a page of 7 and a right bound of 8, three PgDn go 1, 8, 15 and then stop at 20
// instead of 22. Right adds 5 and stops at the bound, 1, 6, 8, so a Left from there gives 3, not
// 6. End goes to the right bound as well as to the last line.
INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollKeys,
    ::testing::Values(ScrollCase{{KeyDown}, 2, 1}, ScrollCase{{KeyUp}, 1, 1},
                      ScrollCase{{KeyPgDn}, 8, 1}, ScrollCase{{KeyPgDn, KeyPgDn, KeyPgDn}, 20, 1},
                      ScrollCase{{KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn, KeyDown}, 20, 1},
                      ScrollCase{{KeyPgDn, KeyDown, KeyPgUp, KeyPgUp}, 1, 1},
                      ScrollCase{{KeyEnd}, 20, 8}, ScrollCase{{KeyEnd, KeyUp}, 19, 8},
                      ScrollCase{{KeyEnd, KeyHome}, 1, 1}, ScrollCase{{KeyRight}, 1, 6},
                      ScrollCase{{KeyRight, KeyRight}, 1, 8},
                      ScrollCase{{KeyRight, KeyRight, KeyLeft}, 1, 3},
                      ScrollCase{{KeyRight, KeyLeft}, 1, 1}, ScrollCase{{KeyLeft}, 1, 1}));

TEST(ScrollKeysTest, RightStaysAtOneWhenNothingIsWider) {
  LineList list;
  Fill(list, {"a"});
  LineWindow window = WindowOver(list, 1);
  ScrollKey(window, list, KeyRight);
  EXPECT_EQ(window.ColumnOffset, 1);
  // False tells the caller that the key is not a scrolling key and is still its to deal with.
  EXPECT_FALSE(ScrollKey(window, list, ScrollLockChanged));
  EXPECT_FALSE(ScrollKey(window, list, '?'));
}

TEST(ScrollKeysTest, AHundredThousandLinesScrollAndKeepTheirPositions) {
  LineList list;
  constexpr LinePosition Lines = 100'000;  // far beyond 16-bit positions
  for (LinePosition i = 1; i <= Lines; ++i) AppendLine(list, std::to_string(i));
  LineWindow window = WindowOver(list);
  ScrollKey(window, list, KeyEnd);
  EXPECT_EQ(window.TopLine, Lines);
  EXPECT_EQ(TextOf(list, window.TopLine), std::to_string(Lines));
  ScrollKey(window, list, KeyPgUp);
  EXPECT_EQ(window.TopLine, Lines - 7);
  EXPECT_EQ(TextOf(list, window.TopLine), std::to_string(Lines - 7));
  ScrollKey(window, list, KeyHome);
  EXPECT_EQ(window.TopLine, 1);
  EXPECT_EQ(TextOf(list, window.TopLine), "1");
}

// ---- printing ----

constexpr const char* FileName = "C:\\BBS\\SYSTEM.LOG";
// Must agree with FileName and with the clock set in the fixture below; changing either means
// changing this text.
constexpr const char* Header = "+++ TOV v1.20 + C:\\BBS\\SYSTEM.LOG + 12-24-91 14:22 +++";

class Printing : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    platform::test::SetClock({1991, 12, 24, 14, 22, 0});
    Fill(List, Numbered(20));
    // Has to follow the fill, since the window takes its limit from the list's count; over the
    // empty list the limit would be 1 and nothing would print.
    Window = WindowOver(List);
  }
  LineList List;
  LineWindow Window;
};

// The exact bytes of a job: header, empty line, the lines, and one more empty line, all ended by
// CR LF. With no lines, the header and the two empty lines remain.
std::string Job(const std::vector<std::string>& lines) {
  std::string bytes = std::string(Header) + "\r\n\r\n";
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes + "\r\n";
}

TEST_F(Printing, ThisPageSendsTheHeaderTheFourteenLinesAndAnEmptyLine) {
  LineDown(2, Window.TopLine, List);
  PrintPage(Window, List, FileName);
  std::vector<std::string> all = Numbered(20);
  std::vector<std::string> page(all.begin() + 2, all.begin() + 16);
  EXPECT_EQ(platform::test::PrinterBytes(), Job(page));
}

TEST_F(Printing, ThisPageNearTheEndStopsBelowTheLimit) {
  LineDown(14, Window.TopLine, List);
  PrintPage(Window, List, FileName);
  EXPECT_EQ(platform::test::PrinterBytes(),
            Job({"line 15", "line 16", "line 17", "line 18", "line 19", "line 20"}));

  // The last node sits at the limit: nothing of the page is left to print.
  platform::test::PrinterBytes().clear();
  Window.LineLimit = 20;
  ScrollKey(Window, List, KeyEnd);
  PrintPage(Window, List, FileName);
  EXPECT_EQ(platform::test::PrinterBytes(), Job({}));
}

TEST_F(Printing, TheWholeSendsEveryLineBelowTheLimitWhereverTheWindowIs) {
  // Puts the window on the last line, so a job that started from the window would hold one line
  // instead of twenty.
  ScrollKey(Window, List, KeyEnd);
  PrintAll(Window, List, FileName);
  EXPECT_EQ(platform::test::PrinterBytes(), Job(Numbered(20)));
}

TEST_F(Printing, TheHeaderIsCutAt255Characters) {
  std::string longName(300, 'N');
  PrintAll(Window, List, longName);
  // The opening text is 16 characters, so 239 of the name's 300 fit and the date, the time and the
  // closing plus signs are cut away.
  EXPECT_EQ(PrintedLines().front(), ("+++ TOV v1.20 + " + longName).substr(0, 255));
}

TEST_F(Printing, AJobLargerThanTheMemoryLeftIsRefusedLikeAFailingPrinter) {
  std::vector<std::string> before = support::Rows();
  LineList large;
  // Filled before the memory is limited, because the list itself holds 20 MB of text and its own
  // appends could otherwise be the ones to fail.
  for (int i = 0; i < 100'000; ++i) AppendLine(large, std::string(200, 'p'));
  LineWindow window = WindowOver(large);
  // 18 MiB left: after the reserve, less than a megabyte, against a job of 20 MB.
  platform::test::SetMemoryAvailable(18 * 1024 * 1024);
  auto screens = viewers_test::RunWithStops([&] { PrintAll(window, large, FileName); }, {{KeyEsc}});
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(viewers_test::Cells(screens[0], 12, 1, 80)
                .find("Printer not ready: not enough memory for the print job"),
            std::string::npos);
  // The refusal comes before a single byte is sent, so no partial job reaches the printer.
  EXPECT_TRUE(platform::test::PrinterBytes().empty());
  EXPECT_EQ(support::Rows(), before);

  // A page is small enough whatever is left.
  PrintPage(window, large, FileName);
  EXPECT_EQ(platform::test::PrinterBytes(),
            Job(std::vector<std::string>(14, std::string(200, 'p'))));
}

TEST_F(Printing, FormFeedIsTheSingleByte12) {
  SendFormFeed();
  EXPECT_EQ(platform::test::PrinterBytes(), "\f");
}

TEST_F(Printing, APrinterThatFailsIsReportedAndTheScreenComesBack) {
  std::vector<std::string> before = support::Rows();
  // Set once and still in force for the form feed further down, which must fail with the same
  // message.
  platform::test::FailPrinter("cannot open /dev/usb/lp0: No such device");
  auto screens = viewers_test::RunWithStops([&] { PrintPage(Window, List, FileName); }, {{KeyEsc}});
  ASSERT_EQ(screens.size(), 1u);
  const auto& shown = screens[0];
  // The notice, and over it the message.
  EXPECT_EQ(viewers_test::Cells(shown, 5, 25, 55), "┌" + viewers_test::Repeat("─", 29) + "┐");
  EXPECT_EQ(viewers_test::Cells(shown, 7, 27, 53), "Please wait while printing.");
  EXPECT_NE(viewers_test::Cells(shown, 12, 1, 80)
                .find("│ Printer not ready: cannot open /dev/usb/lp0: No such device"),
            std::string::npos);
  EXPECT_TRUE(platform::test::PrinterBytes().empty());
  EXPECT_EQ(support::Rows(), before);

  // The form feed reports its failure through the same message as a page, and here Enter dismisses
  // it where Esc did before.
  std::vector<std::string> formFeed =
      viewers_test::RunWithStops([] { SendFormFeed(); }, {{KeyEnter}})[0];
  EXPECT_NE(viewers_test::Cells(formFeed, 12, 1, 80).find("Printer not ready: cannot open"),
            std::string::npos);
  EXPECT_EQ(support::Rows(), before);
}

}  // namespace

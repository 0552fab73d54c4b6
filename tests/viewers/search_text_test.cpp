// Search and filter over a file kept whole, which scan its text a block at a
// time: they must find what a search line by line finds, at the edges of the
// blocks, beyond the 255 characters a line shows, with code page 437's capitals
// folded, and in the lines appended after the file's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixture/writer.hpp"
#include "platform/console_hooks.hpp"
#include "platform/files.hpp"
#include "viewers/line_list.hpp"
#include "viewers/search.hpp"

namespace {

using namespace viewers;

constexpr std::size_t Block = std::size_t{1} << 20;  // the bytes scanned between break looks

// A file written with its lines, loaded whole; the lines given are appended after it.
struct LoadedFile {
  std::string Directory = fixture::TempDirectory("search-text");
  LineList List;
  LoadedFile(const std::string& bytes, const std::vector<std::string>& appended = {}) {
    const std::string name = Directory + "/ERRORS.LOG";
    fixture::WriteFile(name, bytes);
    EXPECT_FALSE(LoadFileLines(List, name, [](std::string_view) {}));
    EXPECT_GT(List.File.Count, 0);
    for (const std::string& line : appended) AppendLine(List, line);
  }
  ~LoadedFile() { std::filesystem::remove_all(Directory); }
};

// The search line by line that the scan of the text must agree with.
std::size_t PlainFind(std::string_view line, const std::string& text, std::size_t from) {
  for (std::size_t i = from; !text.empty() && i + text.size() <= line.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < text.size() && all; ++k)
      all = FoldCase(static_cast<std::uint8_t>(line[i + k])) ==
            FoldCase(static_cast<std::uint8_t>(text[k]));
    if (all) return i;
  }
  return NoMatch;
}

std::size_t PlainFindLast(std::string_view line, const std::string& text, std::size_t before) {
  std::size_t last = NoMatch;
  for (std::size_t at = PlainFind(line, text, 0); at != NoMatch && at < before;
       at = PlainFind(line, text, at + 1))
    last = at;
  return last;
}

SearchOutcome PlainForward(const LineList& list, const std::string& text, MatchPlace from) {
  const LinePosition first = std::clamp<LinePosition>(from.Line, 1, list.Count + 1);
  std::size_t start = first == from.Line ? from.Start : 0;
  for (LinePosition line = first; line <= list.Count; ++line, start = 0)
    if (std::size_t at = PlainFind(TextOf(list, line), text, start); at != NoMatch)
      return {true, false, {line, at}};
  const LinePosition stop = first == from.Line && from.Start > 0 ? first : first - 1;
  for (LinePosition line = 1; line <= std::min(stop, list.Count); ++line)
    if (std::size_t at = PlainFind(TextOf(list, line), text, 0); at != NoMatch)
      return {true, true, {line, at}};
  return {};
}

SearchOutcome PlainBackward(const LineList& list, const std::string& text, MatchPlace before) {
  const LinePosition first = std::clamp<LinePosition>(before.Line, 1, list.Count);
  std::size_t limit = first == before.Line ? before.Start : NoMatch;
  for (LinePosition line = first; line >= 1; --line, limit = NoMatch)
    if (std::size_t at = PlainFindLast(TextOf(list, line), text, limit); at != NoMatch)
      return {true, false, {line, at}};
  for (LinePosition line = list.Count; line >= first; --line)
    if (std::size_t at = PlainFindLast(TextOf(list, line), text, NoMatch); at != NoMatch)
      return {true, true, {line, at}};
  return {};
}

std::string Describe(const SearchOutcome& outcome) {
  if (!outcome.Found) return "not found";
  return "line " + std::to_string(outcome.Place.Line) + " at " +
         std::to_string(outcome.Place.Start) + (outcome.Wrapped ? ", wrapped" : "");
}

// A needle placed so that it starts `offset` bytes into the text (lines of
// filler around it), searched for from the first line and from the last: the
// edges of the first block forward and of the last one backward, a byte either
// side, a match that begins in one block and ends in the next.
TEST(SearchText, AMatchAtEveryPlaceAroundABlockEdgeIsFound) {
  const std::string needle = "Kermit timeout";
  const std::size_t m = needle.size();
  const std::size_t total = 3 * Block;
  const std::size_t offsets[] = {
      Block - m - 1, Block - m,         Block - m + 1, Block - 1,         Block,
      Block + 1,     total - Block - 1, total - Block, total - Block + 1, total - Block + m};
  for (std::size_t offset : offsets) {
    SCOPED_TRACE(offset);
    // Filler lines of 40 characters and CR LF up to the needle's line.
    std::string text;
    while (text.size() + 42 + 42 <= offset) text += std::string(40, 'f') + "\r\n";
    const std::size_t pad = offset - text.size();
    text += std::string(pad, 'g') + needle + "\r\n";
    const auto needleLine = static_cast<LinePosition>(std::count(text.begin(), text.end(), '\n'));
    while (text.size() + 42 < total) text += std::string(40, 'f') + "\r\n";
    LoadedFile file(text, {""});
    const LineList& list = file.List;
    const SearchPattern pattern = MakePattern("KERMIT TIMEOUT");
    const SearchOutcome forward = SearchForward(list, list.Count, 0, pattern, {1, 0});
    EXPECT_TRUE(forward.Found && !forward.Wrapped) << Describe(forward);
    EXPECT_EQ(forward.Place.Line, needleLine);
    EXPECT_EQ(forward.Place.Start, pad);
    const SearchOutcome backward =
        SearchBackward(list, list.Count, 0, pattern, {list.Count, NoMatch});
    EXPECT_TRUE(backward.Found && !backward.Wrapped) << Describe(backward);
    EXPECT_EQ(backward.Place.Line, needleLine);
    EXPECT_EQ(backward.Place.Start, pad);
    EXPECT_EQ(MatchingLines(list, list.Count, 0, pattern), std::vector<LinePosition>{needleLine});
  }
}

// What a line shows is its first 255 characters, so that is where it matches;
// the capitals of code page 437 (and A to Z) match their small forms either way.
TEST(SearchText, OnlyTheShownTextMatchesAndCapitalsFoldToTheirSmallForms) {
  struct Case {
    const char* Name;
    std::string Line;  // the only line with anything like the text
    std::string Text;
    bool Found;
  };
  const Case cases[] = {
      {"beyond the cut", std::string(260, 'x') + "needle", "needle", false},
      {"across the cut", std::string(252, 'x') + "needle", "needle", false},
      {"ending at the cut", std::string(249, 'x') + "needle", "needle", true},
      {"small text, capital line", "Fehler: \x8E\x99\x9A \x90\x80\x8F\x92\xA5 CARRIER",
       "\x84\x94\x81 \x82\x87\x86\x91\xA4 carrier", true},
      {"capital text, small line", "fehler: \x84\x94\x81 \x82\x87\x86\x91\xA4 carrier",
       "\x8E\x99\x9A \x90\x80\x8F\x92\xA5 CARRIER", true},
      {"an accented letter is not its plain one", "fehler: aou e", "\x84\x94\x81 \x82", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text;
    // The line lies among longer lines, so that the text is scanned in long stretches.
    for (int i = 0; i < 50; ++i) text += std::string(70, 'y') + "\r\n";
    text += c.Line + "\n" + std::string(70, 'y') + "\r";
    LoadedFile file(text);
    const LineList& list = file.List;
    const SearchPattern pattern = MakePattern(c.Text);
    const SearchOutcome got = SearchForward(list, list.Count, 0, pattern, {1, 0});
    EXPECT_EQ(got.Found, c.Found) << Describe(got);
    EXPECT_EQ(SearchBackward(list, list.Count, 0, pattern, {list.Count, 0}).Found, c.Found);
    EXPECT_EQ(MatchingLines(list, list.Count, 0, pattern).size(), c.Found ? 1u : 0u);
    if (c.Found) {
      EXPECT_EQ(got.Place.Line, 51);
    }
  }
}

// Random lines of a few letters in both cases (near misses abound), of every
// length up to past the cut, with every line end, some lines appended after the
// file: the search both ways from random places, and the filter, agree with a
// search line by line.
TEST(SearchText, AgreesWithASearchLineByLine) {
  std::mt19937 random(19931002);
  const std::string letters = "abAB e\x82\x90";
  auto pick = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
    return text;
  };
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string bytes;
  while (bytes.size() < Block + Block / 2) {
    const std::size_t length = random() % 50 == 0 ? 200 + random() % 200 : random() % 90;
    bytes += pick(length) + ends[random() % 4];
  }
  LoadedFile file(bytes, {pick(30), "", pick(80)});
  const LineList& list = file.List;
  for (int round = 0; round < 40; ++round) {
    const std::string text = pick(1 + random() % 7);
    SCOPED_TRACE("\"" + text + "\"");
    const SearchPattern pattern = MakePattern(text);
    for (int from = 0; from < 3; ++from) {
      const MatchPlace place{1 + static_cast<LinePosition>(random() % list.Count),
                             static_cast<std::size_t>(random() % 100)};
      SCOPED_TRACE(std::to_string(place.Line) + " " + std::to_string(place.Start));
      EXPECT_EQ(Describe(SearchForward(list, list.Count, 0, pattern, place)),
                Describe(PlainForward(list, text, place)));
      EXPECT_EQ(Describe(SearchBackward(list, list.Count, 0, pattern, place)),
                Describe(PlainBackward(list, text, place)));
    }
    std::vector<LinePosition> want;
    for (LinePosition line = 1; line <= list.Count; ++line)
      if (PlainFind(TextOf(list, line), text, 0) != NoMatch) want.push_back(line);
    ASSERT_EQ(MatchingLines(list, list.Count, 0, pattern), want);
  }
  // Up to a last line short of the list's end; an empty text matches no line.
  const LinePosition last = list.Count - 2;
  EXPECT_TRUE(MatchingLines(list, last, 0, MakePattern("")).empty());
  for (LinePosition line : MatchingLines(list, last, 0, MakePattern("a"))) ASSERT_LE(line, last);
}

int BreakLooks = 0;
void CountBreakLook() {
  ++BreakLooks;
}

// Between its blocks the scan looks for Ctrl-Break, both ways and in the filter,
// for a text found nowhere and for one found on every line.
TEST(SearchText, LooksForABreakBetweenBlocks) {
  std::string text;
  while (text.size() < 4 * Block) text += "Module  : TRANSFER, a line of the log\r\n";
  LoadedFile file(text);
  const LineList& list = file.List;
  for (const char* wanted : {"needle", "transfer"}) {
    SCOPED_TRACE(wanted);
    const SearchPattern pattern = MakePattern(wanted);
    const std::function<void()> runs[] = {[&] {
                                            SearchForward(list, list.Count, 0, pattern, {1, 0});
                                          },
                                          [&] {
                                            SearchBackward(list, list.Count, 0, pattern, {1, 0});
                                          },
                                          [&] { MatchingLines(list, list.Count, 0, pattern); }};
    for (const auto& run : runs) {
      BreakLooks = 0;
      platform::InstallConsoleHooks({nullptr, nullptr, CountBreakLook});
      run();
      platform::InstallConsoleHooks({nullptr, nullptr, platform::CheckBreak});
      // A search that found its match on the first line had no need to look.
      if (std::string(wanted) == "needle" || &run == &runs[2]) {
        EXPECT_GE(BreakLooks, 3);
      }
    }
  }
}

}  // namespace

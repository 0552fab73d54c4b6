#include "bbs/dos_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct HeldCase {
  std::string Text;
  std::size_t MaxLength;
  std::vector<std::string> Lines;  // the whole lines, cut at MaxLength
  std::string Held;                // the kept part of the line in progress
  std::size_t HeldBytes;           // its bytes in the text, cut or not
  bool AfterCr;                    // the text ended with a CR an LF may pair with
};

// A reader that reads again from the start of the line in progress (the error
// log viewer) needs to know where it began, whatever was cut from it; one with
// a shorter limit gets its lines cut there, and the bytes held stay counted.
TEST(DosLines, TheLineInProgressIsCountedWhateverIsKeptOfIt) {
  const HeldCase cases[] = {
      {"one\r\ntwo", 255, {"one"}, "two", 3, false},
      {"one\r\ntwo", 2, {"on"}, "tw", 3, false},
      {"abcdef\rgh\nijklmnop", 4, {"abcd", "gh"}, "ijkl", 8, false},
      {"one\r", 255, {"one"}, "", 0, true},
      {"one\r\n", 255, {"one"}, "", 0, false},
      {"", 255, {}, "", 0, false},
  };
  for (const HeldCase& c : cases) {
    for (std::size_t piece = 1; piece <= c.Text.size() + 1; ++piece) {
      SCOPED_TRACE(testing::PrintToString(c.Text) + " limit " + std::to_string(c.MaxLength) +
                   " in pieces of " + std::to_string(piece));
      bbs::LineCutter cutter;
      cutter.MaxLength = c.MaxLength;
      std::vector<std::string> lines;
      auto take = [&](std::string_view line) { lines.emplace_back(line); };
      for (std::size_t at = 0; at < c.Text.size(); at += piece)
        bbs::FeedLines(cutter, std::string_view(c.Text).substr(at, piece), take);
      EXPECT_EQ(lines, c.Lines);
      EXPECT_EQ(cutter.Partial, c.Held);
      EXPECT_EQ(cutter.HeldBytes, c.HeldBytes);
      EXPECT_EQ(cutter.InLine, c.HeldBytes > 0);
      EXPECT_EQ(cutter.SkipLf, c.AfterCr);
      bbs::EndOfLines(cutter, take);
      EXPECT_EQ(cutter.HeldBytes, 0u);
      EXPECT_EQ(lines.size(), c.Lines.size() + (c.HeldBytes > 0 ? 1 : 0));
    }
  }
}

}  // namespace

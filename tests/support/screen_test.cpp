/*
 * Compares the headless screen with what a test expects, as text, as attributes or cell by cell.
 * Text checks split the UTF-8 rows into code points, so that one list element stands for one
 * screen column; Canvas and ScreenIs work on raw character bytes instead. Rows and columns are
 * 1-based for callers and turned into 0-based indexes here. The screen checks stop at the first
 * difference and report it with the whole screen.
 */
#include "support/screen_test.hpp"

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "screen/console.hpp"
#include "screen/dos_files.hpp"
#include "screen/prompts.hpp"
#include "screen/toolkit.hpp"
#include "shell/startup.hpp"

namespace support {
namespace {

// Splits UTF-8 text into one string per code point.
std::vector<std::string> Glyphs(const std::string& text) {
  std::vector<std::string> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    // The lead byte tells the length: 0x41 stands alone, 0xC3 starts two bytes, 0xE2 three and
    // 0xF0 four.
    std::size_t n = 1;
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    glyphs.push_back(text.substr(i, n));
    i += n;
  }
  return glyphs;
}

}  // namespace

std::vector<std::string> Rows() {
  return platform::test::ScreenLines();
}

std::string Text(int row, int first, int last) {
  // Columns must be counted in glyphs, because a line-drawing character takes three bytes in UTF-8
  // but one column.
  std::vector<std::string> glyphs = Glyphs(Rows()[static_cast<std::size_t>(row - 1)]);
  std::string text;
  // Both ends must lie within the row; first greater than last gives an empty string.
  for (int c = first; c <= last; ++c) text += glyphs[static_cast<std::size_t>(c - 1)];
  return text;
}

::testing::AssertionResult RowsAre(int firstRow, const std::vector<std::string>& expected,
                                   int column) {
  std::vector<std::string> rows = Rows();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    int row = firstRow + static_cast<int>(i);
    std::vector<std::string> want = Glyphs(expected[i]);
    std::vector<std::string> have = Glyphs(rows[static_cast<std::size_t>(row - 1)]);
    // Only as many columns as the expected text has are compared, so whatever follows it on the
    // row is ignored. Trailing spaces must be written out to be checked.
    for (std::size_t k = 0; k < want.size(); ++k) {
      std::size_t at = static_cast<std::size_t>(column - 1) + k;
      // The bound is tested first, so a text running past the end of the row fails instead of
      // reading beyond it. With column 23 and k 0, the index is 22 and the message says 23.
      if (at >= have.size() || have[at] != want[k])
        return ::testing::AssertionFailure() << "row " << row << " column " << at + 1
                                             << ": expected \"" << expected[i] << "\"\nscreen:\n"
                                             << platform::test::ScreenText();
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AttrsAre(int row, int first, int last, std::uint8_t attribute) {
  // An empty range, first greater than last, passes.
  for (int c = first; c <= last; ++c) {
    std::uint8_t have = platform::test::AttrAt(c, row);
    if (have != attribute)
      return ::testing::AssertionFailure()
             << "row " << row << " column " << c << ": attribute " << int(have) << ", expected "
             << int(attribute) << "\nscreen:\n"
             << platform::test::ScreenText();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult RunsAre(int row, const std::vector<Run>& runs) {
  // The failing result is handed on as it is, so its message names the row and column within the
  // run.
  for (const Run& run : runs)
    if (auto result = AttrsAre(row, run.First, run.Last, run.Attribute); !result) return result;
  return ::testing::AssertionSuccess();
}

Canvas::Canvas(std::uint8_t background) {
  for (auto& row : Chars) row.fill(' ');
  for (auto& row : Attrs) row.fill(background);
}

Canvas& Canvas::Put(int column, int row, const std::string& text, std::uint8_t attribute) {
  // One byte fills one cell, so text must be in code page 437; a UTF-8 line character would take
  // three cells. Nothing wraps or clips: the text has to end by column 80.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::size_t>(column - 1) + i;
    Chars[static_cast<std::size_t>(row - 1)][c] = static_cast<std::uint8_t>(text[i]);
    Attrs[static_cast<std::size_t>(row - 1)][c] = attribute;
  }
  // Returning the canvas lets calls be chained; a later Put overwrites cells it shares with an
  // earlier one.
  return *this;
}

::testing::AssertionResult ScreenIs(const Canvas& want) {
  using platform::test::AttrAt;
  using platform::test::CharAt;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      std::uint8_t c =
          want.Chars[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      std::uint8_t a =
          want.Attrs[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      if (CharAt(column, row) != c || AttrAt(column, row) != a)
        return ::testing::AssertionFailure()
               << "column " << column << " row " << row << ": have char "
               << int(CharAt(column, row)) << " attr " << int(AttrAt(column, row)) << ", want char "
               << int(c) << " attr " << int(a) << "\nscreen:\n"
               << platform::test::ScreenText();
    }
  return ::testing::AssertionSuccess();
}

std::vector<Cell> ControlGlyphCells(const screen::ScreenCopy& plain,
                                    const screen::ScreenCopy& data) {
  std::vector<Cell> differing;
  // A copy holds two bytes per cell, character then attribute, hence the step of 2. Both copies
  // must have the same size.
  for (std::size_t i = 0; i < plain.size(); i += 2) {
    // For i = 162 the cell number is 81, which gives column 2 of row 2.
    const int column = static_cast<int>(i / 2 % 80) + 1, row = static_cast<int>(i / 2 / 80) + 1;
    // EXPECT rather than ASSERT lets the walk go on, so every differing cell is still collected
    // after a mismatch.
    EXPECT_EQ(data[i + 1], plain[i + 1]) << "attribute at " << column << "," << row;
    if (data[i] == plain[i]) continue;
    differing.push_back({column, row});
    EXPECT_EQ(plain[i], 'x') << column << "," << row;
    EXPECT_TRUE(data[i] < 32) << column << "," << row;
  }
  return differing;
}

}  // namespace support

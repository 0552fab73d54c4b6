// Shared test support: a fresh headless console for every test, and golden-screen
// comparisons that print the whole screen when they fail.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "screen/toolkit.hpp"
#include "support/fresh_console.hpp"

namespace support {

// The screen as 25 rows of UTF-8 text.
std::vector<std::string> Rows();

// Checks screen rows from `firstRow` on against the expected texts (UTF-8, each
// compared over its own length from `column`).
::testing::AssertionResult RowsAre(int firstRow, const std::vector<std::string>& expected,
                                   int column = 1);

// Checks that columns first..last of a row all carry the attribute.
::testing::AssertionResult AttrsAre(int row, int first, int last, std::uint8_t attribute);

// Attribute runs of one row: {first column, last column, attribute}.
struct Run {
  int First, Last;
  std::uint8_t Attribute;
};

// Checks each run of the row with AttrsAre.
::testing::AssertionResult RunsAre(int row, const std::vector<Run>& runs);

// A whole expected screen: the character (code page 437) and attribute of every cell.
struct Canvas {
  std::array<std::array<std::uint8_t, 80>, 25> Chars{};
  std::array<std::array<std::uint8_t, 80>, 25> Attrs{};

  // Spaces in the attribute.
  explicit Canvas(std::uint8_t background);
  // The text's bytes from the cell on, in the attribute.
  Canvas& Put(int column, int row, const std::string& text, std::uint8_t attribute);
};

// Checks every cell of the screen against the canvas; names the first that differs.
::testing::AssertionResult ScreenIs(const Canvas& want);

// The text of a row between two columns (inclusive), as UTF-8.
std::string Text(int row, int first, int last);

// One screen cell, 1-based.
struct Cell {
  int Column, Row;
};

// Compares a screen drawn from texts holding control bytes with the same drawn
// from texts with an 'x' in each one's place: every attribute must be the same,
// and each character that differs must be an 'x' in `plain` and a byte below 32
// (shown as its glyph) in `data`. Returns the cells whose characters differ.
std::vector<Cell> ControlGlyphCells(const screen::ScreenCopy& plain,
                                    const screen::ScreenCopy& data);

// Runs code that ends the program; returns its exit code (-1 when it returned).
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const platform::test::ProgramExit& e) {
    return e.Code;
  }
  return -1;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshProgram(); }
};

}  // namespace support

// Shared test support: a fresh headless console for every test, and golden-screen
// comparisons that print the whole screen when they fail.
#pragma once

#include <gtest/gtest.h>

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

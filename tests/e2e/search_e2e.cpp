// Search on a real terminal, in the error log of node 1 of the demo BBS: `/`,
// a text and Enter, then n and N, and Esc on the question.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.hpp"
#include "e2e/pty_terminal.hpp"

namespace {

// ANSI palette indexes of the PC colours: the log's yellow on brown, a match's
// brown on light grey, the question's red on light grey.
constexpr int AnsiBrown = 3, AnsiYellow = 11, AnsiLightGrey = 7, AnsiRed = 1;

class SearchOnTheDemo : public e2e::DemoTest {
 protected:
  SearchOnTheDemo() : e2e::DemoTest("search-e2e") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::DemoTest::SetUp());
    Session = e2e::Start(e2e::DemoOptions(Root, Root + "/BBS"));
    ASSERT_TRUE(e2e::WaitForText(Session, "Enter the number of the node:")) << Screen();
    e2e::Send(Session, "1\r");
    ASSERT_TRUE(e2e::WaitForText(Session, "ERRORS.LOG found.")) << Screen();
    e2e::Send(Session, "x");
    ASSERT_TRUE(e2e::WaitForText(Session, "there have been occured 4 errors.")) << Screen();
    e2e::WaitQuiet(Session);
  }
  std::string Screen() { return e2e::ScreenText(Session); }
  std::string Cells(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
      std::string glyph = e2e::CellAt(Session, column, row).Text;
      text += glyph.empty() ? " " : glyph;
    }
    return text;
  }
  // The window's first row, once it shows the text.
  bool TopRowBecomes(const std::string& text) {
    return e2e::WaitUntil(Session, [&] { return Cells(5, 20, 59).rfind(text, 0) == 0; });
  }
  // Columns first..last of the window's first row in a match's colours, and the
  // columns beside them in the log's.
  void ExpectMarked(int first, int last) {
    for (int column = first - 1; column <= last + 1; ++column) {
      const bool marked = column >= first && column <= last;
      e2e::Cell cell = e2e::CellAt(Session, column, 5);
      EXPECT_EQ(cell.Foreground, marked ? AnsiBrown : AnsiYellow) << column;
      EXPECT_EQ(cell.Background, marked ? AnsiLightGrey : AnsiBrown) << column;
    }
  }
};

TEST_F(SearchOnTheDemo, SlashTextEnterThenNextAndPreviousAndEscOnTheQuestion) {
  e2e::Send(Session, "/");
  ASSERT_TRUE(e2e::WaitForText(Session, " Search: ")) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(25, 2, 10), " Search: ");
  EXPECT_EQ(e2e::CellAt(Session, 3, 25).Foreground, AnsiRed);
  EXPECT_EQ(e2e::CellAt(Session, 3, 25).Background, AnsiLightGrey);

  // From below the window's top line (the log's last entry) nothing matches:
  // the search goes round to the Zmodem line and says so.
  e2e::Send(Session, "MODEM\r");
  ASSERT_TRUE(TopRowBecomes("Error   : Carrier lost during a Zmodem u")) << Screen();
  ASSERT_TRUE(e2e::WaitForText(Session, "Search wrapped: went on from the first line")) << Screen();
  e2e::WaitQuiet(Session);
  ExpectMarked(53, 57);

  e2e::Send(Session, "n");
  ASSERT_TRUE(TopRowBecomes("Error   : Modem did not answer ATZ")) << Screen();
  e2e::WaitQuiet(Session);
  ExpectMarked(30, 34);
  EXPECT_EQ(Screen().find("Search wrapped"), std::string::npos) << Screen();
  EXPECT_EQ(Cells(6, 20, 34), "Module  : MODEM");

  e2e::Send(Session, "N");
  ASSERT_TRUE(TopRowBecomes("Error   : Carrier lost during a Zmodem u")) << Screen();
  e2e::WaitQuiet(Session);
  ExpectMarked(53, 57);

  // Esc on the question: the question goes, the window and the viewer stay, and
  // the last text is still the question's default.
  e2e::Send(Session, "/");
  ASSERT_TRUE(e2e::WaitForText(Session, " Search: MODEM")) << Screen();
  e2e::Send(Session, "\x1b");
  e2e::PauseAfterEscape();
  ASSERT_TRUE(e2e::WaitUntil(Session, [&] {
    return Screen().find("Search:") == std::string::npos;
  })) << Screen();
  e2e::WaitQuiet(Session);
  EXPECT_EQ(Cells(5, 20, 59), "Error   : Carrier lost during a Zmodem u");
  EXPECT_EQ(Cells(3, 18, 37), "┌──────┤ Error Log ├");

  // Esc now leaves the viewer for the caller list.
  e2e::Send(Session, "\x1b");
  ASSERT_TRUE(e2e::WaitForText(Session, "Juniper Ashdown")) << Screen();
}

}  // namespace

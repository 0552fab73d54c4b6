// The caller-list screen, cell by cell, in colour and in monochrome.
#include "callers/caller_fixture.hpp"
#include "platform/headless.hpp"
#include "screen/console.hpp"
#include "screen/toolkit.hpp"

namespace {

using callers_test::CallerFileTest;
using callers_test::Lettered;
using fixture::CallerSpec;
using support::AttrsAre;
using support::RowsAre;
using support::Run;
using support::RunsAre;

// Draws the caller list from a real SLCALLER.BBS and compares the console's text and colour
// attributes cell by cell. Most tests go through Show, which writes the records, loads them and
// draws the screen; some then move the bar, shift the name or scroll the marquee and look at the
// cells again. The bar, the name offset and the marquee position are program-wide state, so a
// changed value shows only after a call that redraws. Monochrome tests have to switch the console
// before drawing.
const std::string Blank80(80, ' ');

// The marquee window is columns 41 to 78. The fixture's text has 31 characters and 7 spaces, which
// fill its 38 cells exactly, and its hyphen, the 20th character, falls on column 60.
const std::string TitleRow =
    "  Tarnwick Last Caller Utility v 1.20 │ Harbour Lights BBS - Mara Quill        "
    " ";
const std::string HeaderRow =
    " ──│  Name  │──────────────│  Date  │──│  LogOn  │──│  LogOff  │──│  Speed  │── ";
// The date and time stay without digits: drawing the caller screen leaves those places blank.
const std::string KeyBarRow =
    "  ↑ Move Up │ ↓ Move Down │ Enter View User │ Esc Exit │ Date   .   Time   :    ";

// The file keeps the date as month-day-year and the list shows day.month, so this one appears as
// 24.12.
const CallerSpec Dorian{"Dorian Vale", 14400, "12-24-93", "23:50", "00:10", 0};

// Adds nothing to the fixture; it gives the screen tests a suite name of their own.
class CallerScreen : public CallerFileTest {};

TEST_F(CallerScreen, OneCallerInColour) {
  Show({Dorian});
  EXPECT_TRUE(RowsAre(1, {TitleRow, Blank80, HeaderRow, Blank80, Blank80}));
  // The list starts on screen row 6, and the only caller has the bar, so the connector pieces are
  // drawn between its fields.
  EXPECT_TRUE(RowsAre(
      6, {" ──│  Dorian Vale      │───│  24.12 │──│  23:50  │──│   00:10  │──│  14400  │── "}));
  for (int row = 7; row <= 24; ++row) EXPECT_TRUE(RowsAre(row, {Blank80}));
  EXPECT_TRUE(RowsAre(25, {KeyBarRow}));

  // Title bar: blue on grey, the version black, the separator dark grey, the
  // hyphen of " - " black; columns 1 and 80 black like the rest of the screen.
  EXPECT_TRUE(RunsAre(1, {{1, 1, 0x0F},
                          {2, 33, 0x71},
                          {34, 37, 0x70},
                          {38, 40, 0x78},
                          {41, 59, 0x71},
                          {60, 60, 0x70},
                          {61, 79, 0x71},
                          {80, 80, 0x0F}}));
  // In an attribute the high digit is the background and the low digit the foreground: light-blue
  // connectors on black (0x09), white labels on blue (0x1F). Apart from the name, whose label is
  // shorter, each label covers the same columns as its field in the list.
  EXPECT_TRUE(RunsAre(3, {{2, 4, 0x09},
                          {5, 12, 0x1F},
                          {13, 28, 0x09},
                          {29, 36, 0x1F},
                          {37, 40, 0x09},
                          {41, 49, 0x1F},
                          {50, 53, 0x09},
                          {54, 63, 0x1F},
                          {64, 67, 0x09},
                          {68, 76, 0x1F},
                          {77, 79, 0x09}}));
  // The bar: light-red connectors, white-on-red fields, one piece from 2 to 79.
  EXPECT_TRUE(RunsAre(6, {{2, 4, 0x0C},
                          {5, 23, 0x4F},
                          {24, 28, 0x0C},
                          {29, 36, 0x4F},
                          {37, 40, 0x0C},
                          {41, 49, 0x4F},
                          {50, 53, 0x0C},
                          {54, 63, 0x4F},
                          {64, 67, 0x0C},
                          {68, 76, 0x4F},
                          {77, 79, 0x0C}}));
  // Red keys, magenta labels and dark-grey separators, all on grey. Column 80 is grey here as
  // well, unlike the title row, where it is black.
  EXPECT_TRUE(RunsAre(25, {{1, 1, 0x0F},
                           {2, 3, 0x74},
                           {4, 12, 0x75},
                           {13, 13, 0x78},
                           {14, 15, 0x74},
                           {16, 26, 0x75},
                           {27, 27, 0x78},
                           {28, 33, 0x74},
                           {34, 44, 0x75},
                           {45, 45, 0x78},
                           {46, 49, 0x74},
                           {50, 55, 0x75},
                           {56, 56, 0x78},
                           {57, 79, 0x75},
                           {80, 80, 0x71}}));
  // A list row without a caller keeps bright white on black over its full width.
  EXPECT_TRUE(AttrsAre(12, 1, 80, 0x0F));
}

TEST_F(CallerScreen, FifteenCallersInColour) {
  std::vector<CallerSpec> callers = Lettered(15);
  // Record 3 in file order is Caller D. With 15 callers, record i stands on screen row 20 - i,
  // which puts this one on row 17; speed 0 makes it LOCAL.
  callers[3].Speed = 0;
  Show(callers);
  // The file's last record on top, its first at the bottom (screen row 20).
  EXPECT_TRUE(RowsAre(1, {TitleRow, Blank80, HeaderRow, Blank80, Blank80}));
  // Only the top row, with the bar, has connectors; the others leave those cells blank. The values
  // follow from Lettered: Caller O is number 14, hence 14.03, 10:04 and 2414.
  EXPECT_TRUE(RowsAre(
      6, {" ──│  Caller O         │───│  14.03 │──│  10:04  │──│   11:04  │──│   2414  │── ",
          "      Caller N                13.03       10:03         11:03         2413      ",
          "      Caller M                12.03       10:02         11:02         2412      ",
          "      Caller L                11.03       10:01         11:01         2411      ",
          "      Caller K                10.03       10:00         11:00         2410      ",
          "      Caller J                19.03       10:09         11:09         2409      ",
          "      Caller I                18.03       10:08         11:08         2408      ",
          "      Caller H                17.03       10:07         11:07         2407      ",
          "      Caller G                16.03       10:06         11:06         2406      ",
          "      Caller F                15.03       10:05         11:05         2405      ",
          "      Caller E                14.03       10:04         11:04         2404      ",
          "      Caller D                13.03       10:03         11:03        LOCAL      ",
          "      Caller C                12.03       10:02         11:02         2402      ",
          "      Caller B                11.03       10:01         11:01         2401      ",
          "      Caller A                10.03       10:00         11:00         2400      ",
          Blank80,
          Blank80,
          Blank80,
          Blank80,
          KeyBarRow}));
  // Row 6 is left out because the bar recolours it. LOCAL on row 17 is dark red (0x04), numeric
  // speeds light red (0x0C).
  for (int row = 7; row <= 20; ++row)
    EXPECT_TRUE(RunsAre(row, {{1, 4, 0x0F},
                              {5, 23, 0x0F},
                              {24, 28, 0x0F},
                              {29, 36, 0x0B},
                              {37, 40, 0x0F},
                              {41, 49, 0x0E},
                              {50, 53, 0x0F},
                              {54, 63, 0x0E},
                              {64, 67, 0x0F},
                              {68, 76, std::uint8_t(row == 17 ? 0x04 : 0x0C)},
                              {77, 80, 0x0F}}))
        << "row " << row;
}

TEST_F(CallerScreen, FifteenCallersInMonochrome) {
  // Has to come before Show, so that the list is drawn on the monochrome console.
  support::FreshConsole(false);
  Show(Lettered(15));
  EXPECT_TRUE(RowsAre(1, {TitleRow, Blank80, HeaderRow}));
  EXPECT_TRUE(RowsAre(25, {KeyBarRow}));
  // No connector pieces: the selected row's fields are bright and in reverse video.
  EXPECT_TRUE(RowsAre(
      6, {"      Caller O                14.03       10:04         11:04         2414      "}));
  EXPECT_TRUE(AttrsAre(1, 1, 59, 0x0F));
  EXPECT_TRUE(AttrsAre(1, 60, 60, 0x07));  // the hyphen is dim
  EXPECT_TRUE(AttrsAre(1, 61, 80, 0x0F));
  EXPECT_TRUE(AttrsAre(3, 1, 80, 0x0F));
  EXPECT_TRUE(AttrsAre(25, 2, 79, 0x0F));
  // Only the five field ranges are compared; the gaps between them have no connectors in
  // monochrome.
  EXPECT_TRUE(
      RunsAre(6, {{5, 23, 0x7F}, {29, 36, 0x7F}, {41, 49, 0x7F}, {54, 63, 0x7F}, {68, 76, 0x7F}}));
  for (int row = 7; row <= 20; ++row)
    EXPECT_TRUE(RunsAre(
        row, {{5, 23, 0x07}, {29, 36, 0x07}, {41, 49, 0x07}, {54, 63, 0x07}, {68, 76, 0x07}}));
}

TEST_F(CallerScreen, OneCallerInMonochrome) {
  support::FreshConsole(false);
  Show({Dorian});
  EXPECT_TRUE(RowsAre(
      6, {"      Dorian Vale             24.12       23:50         00:10        14400      "}));
  EXPECT_TRUE(
      RunsAre(6, {{5, 23, 0x7F}, {29, 36, 0x7F}, {41, 49, 0x7F}, {54, 63, 0x7F}, {68, 76, 0x7F}}));
  EXPECT_TRUE(RowsAre(7, {Blank80}));
}

TEST_F(CallerScreen, NoCallersGivesTheFrameAlone) {
  // Forty bytes are less than one record of 86, so no caller is loaded although the file is not
  // empty.
  Write(fixture::Bytes(40, 0));
  callers::LoadCallers();
  callers::DrawCallerScreen();
  EXPECT_TRUE(RowsAre(1, {TitleRow, Blank80, HeaderRow}));
  for (int row = 4; row <= 24; ++row) EXPECT_TRUE(RowsAre(row, {Blank80}));
  // Without callers there is no bar either: the first list row keeps the plain colour.
  EXPECT_TRUE(AttrsAre(6, 1, 80, 0x0F));
}

TEST_F(CallerScreen, EraseBarGivesTheRowItsColumnColoursBack) {
  Show(Lettered(3));
  callers::EraseBar(1);
  EXPECT_TRUE(RowsAre(
      6, {"      Caller C                12.03       10:02         11:02         2402      "}));
  // The connector characters are gone, but their cells keep the light red of the bar beneath the
  // blanks, where a row that never had the bar has 0x0F. Only the fields get their column colours
  // back.
  EXPECT_TRUE(RunsAre(6, {{2, 4, 0x0C},
                          {5, 23, 0x0F},
                          {24, 28, 0x0C},
                          {29, 36, 0x0B},
                          {37, 40, 0x0C},
                          {41, 49, 0x0E},
                          {54, 63, 0x0E},
                          {68, 76, 0x0C},
                          {77, 79, 0x0C}}));
  // List row 3 is screen row 8, as list row 1 is screen row 6.
  callers::DrawBar(3);
  EXPECT_TRUE(AttrsAre(8, 5, 23, 0x4F));
  EXPECT_TRUE(AttrsAre(7, 5, 23, 0x0F));
}

TEST_F(CallerScreen, MonochromeBarAndErasure) {
  support::FreshConsole(false);
  Show(Lettered(3));
  // Moving the bar takes two calls: EraseBar dims the fields of the old row, and DrawBar puts the
  // new one in reverse video.
  callers::EraseBar(1);
  callers::DrawBar(2);
  EXPECT_TRUE(
      RunsAre(6, {{5, 23, 0x07}, {29, 36, 0x07}, {41, 49, 0x07}, {54, 63, 0x07}, {68, 76, 0x07}}));
  EXPECT_TRUE(
      RunsAre(7, {{5, 23, 0x7F}, {29, 36, 0x7F}, {41, 49, 0x7F}, {54, 63, 0x7F}, {68, 76, 0x7F}}));
  EXPECT_EQ(screen::CurrentAttribute, 0x0F);  // left bright on black, as the bar drew it
}

struct SpeedCase {
  std::uint16_t Speed;
  const char* Text;
  std::uint8_t Attribute;
};

// Each case is a test of its own, with a freshly prepared fixture.
class SpeedRule : public CallerFileTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedRule, FillsNineColumns) {
  CallerSpec caller = Dorian;
  caller.Speed = GetParam().Speed;
  // The file's last record is drawn on top, so the caller under test lands on row 7, clear of the
  // bar, and shows the speed column's own colour.
  Show({caller, Dorian});  // the bar is on the second one
  EXPECT_TRUE(RowsAre(7, {GetParam().Text}, 68)) << GetParam().Speed;
  EXPECT_TRUE(AttrsAre(7, 68, 76, GetParam().Attribute)) << GetParam().Speed;
}

// The number is centred in nine columns, with an odd space going to the left: 1000 has three
// before it and two after, 10000 two on each side. The cases cover the step from three digits to
// four and the largest 16-bit speed.
INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedRule,
    ::testing::Values(SpeedCase{0, "  LOCAL  ", 0x04}, SpeedCase{300, "   300   ", 0x0C},
                      SpeedCase{999, "   999   ", 0x0C}, SpeedCase{1000, "   1000  ", 0x0C},
                      SpeedCase{2400, "   2400  ", 0x0C}, SpeedCase{10000, "  10000  ", 0x0C},
                      SpeedCase{65535, "  65535  ", 0x0C}));

TEST_F(CallerScreen, ShowsFifteenCharactersOfTheNameFromNameOffset) {
  CallerSpec longName = Dorian;
  // Twenty characters, five more than the field shows: from offset 1 it ends in "Hawt", and from
  // offset 16 only "horne" is left. The offset counts from 1.
  longName.Name = "Persephone Hawthorne";
  Show({longName});
  EXPECT_TRUE(RowsAre(6, {"  Persephone Hawt  │───│"}, 5));
  callers::NameOffset = 16;
  // Setting NameOffset alone leaves the screen as it was; drawing the bar again is what shows the
  // new part.
  callers::DrawBar(1);
  EXPECT_TRUE(RowsAre(6, {"  horne            │───│"}, 5));
  callers::NameOffset = 0;  // 0 shows the name from its start, like 1
  callers::DrawBar(1);
  EXPECT_TRUE(RowsAre(6, {"  Persephone Hawt  │───│"}, 5));
  callers::NameOffset = 30;  // past the end: no name at all
  callers::DrawBar(1);
  // The whole field of 19 columns is blanked, so nothing of the previous name stays behind.
  EXPECT_TRUE(RowsAre(6, {std::string(19, ' ')}, 5));
}

TEST_F(CallerScreen, DamagedShortFieldsStillCoverTheirColumns) {
  fixture::Bytes record = fixture::CallerRecordBytes(Dorian);
  // The day comes from characters 4 and 5 and the month from 1 and 2. "1-2" has no fourth
  // character, so the day turns into two blanks and the month into "1-".
  fixture::PutString(record, 65, 8, "1-2");
  fixture::PutString(record, 74, 5, "9:5");
  Write(record);
  callers::LoadCallers();
  callers::DrawCallerScreen();
  // Missing characters are filled with blanks, so the connectors after the date and the log-on
  // time stay in their columns.
  EXPECT_TRUE(RowsAre(6, {"    .1- │──│  9:5    │"}, 29));
}

// --- the marquee ---------------------------------------------------------------

struct MarqueeCase {
  // The last start is Length - 37, where the 38-character window touches the end of the text.
  std::size_t Length;
  std::vector<int> RightStops;  // MarqueeStart after each Ctrl-Right
  std::vector<int> LeftStops;   // then after each Ctrl-Left
};

class MarqueeStops : public CallerFileTest, public ::testing::WithParamInterface<MarqueeCase> {};

TEST_P(MarqueeStops, ScrollsInStepsOfFiveWithinTheText) {
  const MarqueeCase& c = GetParam();
  std::string text;
  // A repeating alphabet makes a window that is off by one show different letters.
  for (std::size_t i = 0; i < c.Length; ++i) text += static_cast<char>('a' + i % 26);
  callers::MarqueeText = text;
  Show({Dorian});
  for (int stop : c.RightStops) {
    callers::ScrollMarqueeRight();
    // Each stop builds on the one before, so a wrong one ends the test instead of failing all the
    // rest.
    ASSERT_EQ(callers::MarqueeStart, stop) << "length " << c.Length;
    // MarqueeStart counts from 1 and substr from 0, hence the - 1. The blank after the 38
    // characters is column 79.
    EXPECT_TRUE(RowsAre(1, {text.substr(static_cast<std::size_t>(stop - 1), 38) + " "}, 41));
  }
  // Goes on from where the scrolling to the right ended, not from the start.
  for (int stop : c.LeftStops) {
    callers::ScrollMarqueeLeft();
    ASSERT_EQ(callers::MarqueeStart, stop) << "length " << c.Length;
    EXPECT_TRUE(RowsAre(1, {text.substr(static_cast<std::size_t>(stop - 1), 38) + " "}, 41));
  }
}

// With 38 characters there is no room to scroll. With 50 the last start is 13, so the third step
// goes from 11 to 13 instead of 16, and on the way back 3 is followed by 1. With 78 the steps of
// five meet the last start, 41, exactly.
INSTANTIATE_TEST_SUITE_P(Lengths, MarqueeStops,
                         ::testing::Values(MarqueeCase{38, {1, 1}, {1}},
                                           MarqueeCase{50, {6, 11, 13, 13}, {8, 3, 1, 1}},
                                           MarqueeCase{78,
                                                       {6, 11, 16, 21, 26, 31, 36, 41, 41},
                                                       {36, 31, 26, 21, 16, 11, 6, 1}}));

TEST_F(CallerScreen, MarqueeScrollRedrawsOnlyItsOwnCells) {
  callers::MarqueeText = "Night-Owl-Relay - Sysop-With-Many-Hyphens-In-Name--------";
  Show({Dorian});
  std::vector<std::string> before = support::Rows();
  // The title row outside the marquee: columns 1 to 40, and column 80.
  std::string titleBefore = support::Text(1, 1, 40) + support::Text(1, 80, 80);
  callers::ScrollMarqueeRight();
  std::vector<std::string> after = support::Rows();
  // Index 0 is the title row, which is compared piece by piece instead.
  for (std::size_t row = 1; row < 25; ++row)
    EXPECT_EQ(before[row], after[row]) << "row " << row + 1;
  EXPECT_EQ(support::Text(1, 1, 40) + support::Text(1, 80, 80), titleBefore);
  // One step moves the start from 1 to 6, the hyphen after "Night".
  EXPECT_EQ(support::Text(1, 41, 79), "-Owl-Relay - Sysop-With-Many-Hyphens-I ");
  // Every hyphen in the window black on grey, every other character blue on grey.
  for (int column = 41; column <= 78; ++column) {
    // CharAt and AttrAt take the column first, whereas RowsAre and AttrsAre take the row first.
    char c = static_cast<char>(platform::test::CharAt(column, 1));
    EXPECT_EQ(platform::test::AttrAt(column, 1), c == '-' ? 0x70 : 0x71) << "column " << column;
  }
}

// Control bytes in the fields of SLCALLER.BBS and in the BBS's and sysop's
// names show as their glyphs, in the cells the same text with plain letters in
// their place takes, and change nothing else on the screen: no line feed that
// scrolls the list, no carriage return or backspace that writes over other cells.
TEST_F(CallerScreen, ControlBytesInFieldsAndNamesAreDrawnAsGlyphs) {
  struct Texts {
    std::string Name, Date, LogOn, LogOff, Marquee;
  };
  // The control byte in the date sits in the day, because the year is not shown in the list and a
  // byte there would go untested. The name has 13 characters, within the 15 visible ones.
  const Texts data{"A\rB\nC\bD\aE\tF\x1bG", "12-2\n-93", "2\r:00", "00:1\b",
                   "Harbour\rLights\nBBS - Mara\bQuill\a"};
  // The same lengths with an x for each control byte, so that both screens should differ in those
  // cells alone.
  const Texts plain{"AxBxCxDxExFxG", "12-2x-93", "2x:00", "00:1x",
                    "HarbourxLightsxBBS - MaraxQuillx"};
  auto draw = [&](const Texts& t) {
    // A new console and the marquee back at its start for each drawing, so that nothing from the
    // first one reaches the second.
    support::FreshConsole();
    callers::MarqueeStart = 1;
    callers::MarqueeText = t.Marquee + std::string(7, ' ');
    std::vector<CallerSpec> list = Lettered(3);
    // The middle one of three callers, on row 7: a line feed or backspace that took effect would
    // disturb a neighbouring row or cell.
    list[1] = CallerSpec{t.Name, 9600, t.Date, t.LogOn, t.LogOff, 0};
    Show(list);
    screen::ScreenCopy copy;
    screen::SaveScreenTo(copy);
    return copy;
  };
  const screen::ScreenCopy want = draw(plain);
  const screen::ScreenCopy have = draw(data);
  const std::vector<support::Cell> differing = support::ControlGlyphCells(want, have);
  for (const support::Cell& cell : differing)  // the title and the caller's row
    EXPECT_TRUE(cell.Row == 1 || cell.Row == 7) << cell.Column << "," << cell.Row;
  // Six control bytes in the name, one each in the date and the two times, and four in the
  // marquee: 13 cells, one for each byte. A higher count would mean that a byte disturbed other
  // cells, a lower one that a glyph was not drawn.
  EXPECT_EQ(differing.size(), 6u + 1 + 1 + 1 + 4) << platform::test::ScreenText();
  // The glyphs are those of the PC character set: CR is ♪, LF ◙, backspace ◘, bell •, tab ○ and
  // escape ←.
  EXPECT_TRUE(RowsAre(7, {"  A♪B◙C◘D•E○F←G  "}, 5)) << platform::test::ScreenText();
  EXPECT_TRUE(RowsAre(1, {"Harbour♪Lights◙BBS - Mara◘Quill•"}, 41)) << platform::test::ScreenText();
}

}  // namespace

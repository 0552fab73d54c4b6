// An ANSI bulletin: a report as a boxed table in the PC's bytes with colour
// sequences, CR LF line ends and a SAUCE record, so the BBS shows it to its
// callers as art.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/output.hpp"

namespace reports {

// The screens' colours as a PC attribute: foreground 0-15, background 0-7.
struct Colour {
  int Foreground = 7;
  int Background = 0;
};

// tov's own screen colours, as the caller list draws them.
namespace bulletin_colours {
constexpr Colour Frame{9, 0};
constexpr Colour Head{15, 1};
constexpr Colour Title{15, 0};
constexpr Colour Name{15, 0};
constexpr Colour Date{11, 0};
constexpr Colour Time{14, 0};
constexpr Colour Speed{12, 0};
constexpr Colour LocalSpeed{4, 0};
constexpr Colour Value{11, 0};
constexpr Colour Plain{7, 0};
}  // namespace bulletin_colours

struct BulletinColumn {
  std::string Head;
  std::size_t Width = 0;  // a cell's text is cut to it
  bool Right = false;     // right-aligned (numbers)
  std::size_t Gap = 2;    // spaces before the column
};

struct BulletinCell {
  std::string Text;  // PC text
  Colour Paint;
};

struct Bulletin {
  std::string Title;  // what it shows ("Last callers"): the box's heading, the SAUCE title
  std::vector<BulletinColumn> Columns;
  std::vector<std::vector<BulletinCell>> Rows;
  std::string Empty = "Nothing to show.";  // the one row of a table without rows
};

// The lines of the box reach column BulletinColumns - 1: a terminal that wraps
// as soon as the 80th column is written would otherwise add a blank line after
// each one.
constexpr std::size_t BulletinColumns = 80;
constexpr std::size_t BulletinInnerWidth = BulletinColumns - 3;

constexpr std::size_t SauceSize = 128;
constexpr std::size_t SauceTitleWidth = 35, SauceAuthorWidth = 20, SauceGroupWidth = 20;

// The 128-byte SAUCE record of an ANSi file of `lines` lines and `size` bytes
// (before its end-of-file byte), dated `day`, 80 columns, iCE colour off.
std::string SauceRecord(const SauceFields& fields, const platform::DateTime& day,
                        std::uint32_t size, std::uint16_t lines);

// Writes the whole bulletin as one record: the box, the end-of-file byte 26 and
// the SAUCE record (its title, author and group from out.Sauce).
void PutBulletin(Output& out, const Bulletin& bulletin);

// Fills the SAUCE texts not given on the command line from node 1's CONFIG.BBS:
// the BBS's name as the title and the group, the sysop as the author. A BBS
// without that file leaves them blank; a file that cannot be read ends the
// report with its error (the status, else Printed).
int SignBulletin(Output& out);

// A number cut to width characters: as it is when it fits, else in thousands
// (k), millions (M) or billions (G); "*" filled when even that does not fit.
std::string FittedNumber(std::uint64_t value, std::size_t width);

// The widths of the number columns of a table: each as wide as its head and its
// widest value, narrowed from the widest down (never below its head) until the
// row fits `room` characters. The gaps count in the room.
void FitNumberColumns(std::vector<BulletinColumn>& columns, std::size_t first,
                      const std::vector<std::vector<std::uint64_t>>& values, std::size_t room);

}  // namespace reports

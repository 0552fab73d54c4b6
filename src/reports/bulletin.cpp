#include "reports/bulletin.hpp"

#include <algorithm>
#include <optional>

#include "bbs/config.hpp"
#include "bbs/reread.hpp"
#include "bbs/state.hpp"
#include "reports/place.hpp"

namespace reports {
namespace {

// The PC's single-line box glyphs.
constexpr char TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0', BottomRight = '\xD9';
constexpr char Horizontal = '\xC4', Vertical = '\xB3';
constexpr char EndOfFile = 26;

// The PC's colour numbers as ANSI's (blue and red, cyan and brown swap places).
constexpr char AnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// A PC byte that is a control on a terminal or in DOS (26 ends a file there)
// is written as "?", as --cp437 writes it.
char Visible(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 ? '?' : c;
}

// PC text cut or padded with spaces to exactly width characters.
std::string Fitted(std::string_view pc, std::size_t width, bool right = false) {
  std::string text;
  text.reserve(width);
  const std::size_t shown = std::min(pc.size(), width);
  if (right) text.append(width - shown, ' ');
  for (std::size_t i = 0; i < shown; ++i) text += Visible(pc[i]);
  if (!right) text.append(width - shown, ' ');
  return text;
}

// The bulletin's bytes as they are made: each line kept within the box's
// width, a colour sequence only where the colour changes.
struct Painter {
  std::string Bytes;
  std::uint16_t Lines = 0;
  Colour Current;
  bool Known = false;      // nothing painted yet: the first piece sets its colour
  std::size_t Column = 0;  // characters on the line so far

  void Paint(Colour colour) {
    if (Known && colour.Foreground == Current.Foreground && colour.Background == Current.Background)
      return;
    Bytes += "\x1b[0;";
    if (colour.Foreground >= 8) Bytes += "1;";
    Bytes += '3';
    Bytes += AnsiDigit[colour.Foreground & 7];
    Bytes += ";4";
    Bytes += AnsiDigit[colour.Background & 7];
    Bytes += 'm';
    Current = colour;
    Known = true;
  }

  // Text already fitted, cut where the line would pass the box.
  void Put(std::string_view text, Colour colour) {
    const std::size_t room = BulletinColumns - 1 - std::min(Column, BulletinColumns - 1);
    text = text.substr(0, std::min(text.size(), room));
    if (text.empty()) return;
    Paint(colour);
    Bytes += text;
    Column += text.size();
  }

  // Spaces show only their background: the colour stays when that is the same.
  void Spaces(std::size_t count, Colour colour) {
    if (Known && Current.Background == colour.Background) colour = Current;
    Put(std::string(count, ' '), colour);
  }

  void EndLine() {
    Bytes += "\r\n";
    ++Lines;
    Column = 0;
  }
};

void PutRow(Painter& painter, const Bulletin& bulletin, const std::vector<BulletinCell>& cells,
            bool head) {
  using namespace bulletin_colours;
  painter.Put(std::string(1, Vertical), Frame);
  const std::size_t start = painter.Column;
  const Colour background = head ? Head : Plain;
  painter.Spaces(1, background);
  for (std::size_t i = 0; i < bulletin.Columns.size(); ++i) {
    const BulletinColumn& column = bulletin.Columns[i];
    if (i > 0) painter.Spaces(column.Gap, background);
    const std::string& text = head ? column.Head : i < cells.size() ? cells[i].Text : "";
    const Colour colour = head ? Head : i < cells.size() ? cells[i].Paint : Plain;
    painter.Put(Fitted(text, column.Width, column.Right), colour);
  }
  const std::size_t used = painter.Column - start;
  if (used < BulletinInnerWidth) painter.Spaces(BulletinInnerWidth - used, background);
  painter.Put(std::string(1, Vertical), Frame);
  painter.EndLine();
}

std::string Heading(const Output& out, const Bulletin& bulletin) {
  return out.Sauce.Group.empty() ? bulletin.Title : out.Sauce.Group + ": " + bulletin.Title;
}

void PutTop(Painter& painter, const std::string& heading) {
  using namespace bulletin_colours;
  const std::string shown = Fitted(heading, std::min(heading.size(), BulletinInnerWidth - 4));
  painter.Put(std::string(1, TopLeft) + Horizontal + ' ', Frame);
  painter.Put(shown, Title);
  painter.Put(' ' + std::string(BulletinInnerWidth - 3 - shown.size(), Horizontal) + TopRight,
              Frame);
  painter.EndLine();
}

std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::string Stamp(const platform::DateTime& day) {
  return std::to_string(day.Year) + "-" + TwoDigits(day.Month) + "-" + TwoDigits(day.Day) + " " +
         TwoDigits(day.Hour) + ":" + TwoDigits(day.Minute);
}

void PutBottom(Painter& painter, const platform::DateTime& day) {
  using namespace bulletin_colours;
  const std::string stamp = Stamp(day);
  painter.Put(BottomLeft + std::string(BulletinInnerWidth - 3 - stamp.size(), Horizontal) + ' ',
              Frame);
  painter.Put(stamp, Date);
  painter.Put(std::string(" ") + Horizontal + BottomRight, Frame);
  painter.Bytes += "\x1b[0m";
  painter.EndLine();
}

void PutLittleEndian(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string SauceRecord(const SauceFields& fields, const platform::DateTime& day,
                        std::uint32_t size, std::uint16_t lines) {
  std::string record = "SAUCE00";
  record += Fitted(fields.Title, SauceTitleWidth);
  record += Fitted(fields.Author, SauceAuthorWidth);
  record += Fitted(fields.Group, SauceGroupWidth);
  std::string year = std::to_string(std::clamp(day.Year, 0, 9999));
  record += std::string(4 - year.size(), '0') + year + TwoDigits(day.Month) + TwoDigits(day.Day);
  PutLittleEndian(record, size, 4);
  record += '\x01';                             // DataType: character
  record += '\x01';                             // FileType: ANSi
  PutLittleEndian(record, BulletinColumns, 2);  // TInfo1: the width
  PutLittleEndian(record, lines, 2);            // TInfo2: the lines
  PutLittleEndian(record, 0, 4);                // TInfo3, TInfo4
  record += '\0';                               // no comment lines
  record += '\0';  // TFlags: iCE colour off (blinking), no letter spacing or aspect asked
  const std::string font = "IBM VGA";
  record += font + std::string(22 - font.size(), '\0');
  return record;
}

void PutBulletin(Output& out, const Bulletin& bulletin) {
  Painter painter;
  PutTop(painter, Heading(out, bulletin));
  PutRow(painter, bulletin, {}, true);
  if (bulletin.Rows.empty()) {
    // The message takes the row from the first column on.
    Bulletin wide = bulletin;
    wide.Columns = {{"", BulletinInnerWidth - 1}};
    PutRow(painter, wide, {{bulletin.Empty, bulletin_colours::Plain}}, false);
  }
  for (const std::vector<BulletinCell>& row : bulletin.Rows) PutRow(painter, bulletin, row, false);
  PutBottom(painter, out.Today);
  SauceFields fields = out.Sauce;
  if (fields.Title.empty()) fields.Title = bulletin.Title;
  const auto size = static_cast<std::uint32_t>(painter.Bytes.size());
  painter.Bytes += EndOfFile;
  painter.Bytes += SauceRecord(fields, out.Today, size, painter.Lines);
  PutRecord(out, painter.Bytes);
}

int SignBulletin(Output& out) {
  SauceFields& sauce = out.Sauce;
  if (!sauce.Author.empty() && !sauce.Group.empty()) return Printed;
  std::optional<bbs::BbsConfig> config;
  if (const int status = ReadFirstNodeConfig(out, config); status != Printed) return status;
  if (!config) return Printed;
  if (sauce.Author.empty()) sauce.Author = Trimmed(config->SysopName);
  if (sauce.Group.empty()) sauce.Group = Trimmed(config->BbsName);
  return Printed;
}

std::string FittedNumber(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() <= width) return text;
  std::uint64_t scale = 1;
  for (const char suffix : {'k', 'M', 'G'}) {
    scale *= 1000;
    if (value / scale == 0) break;  // "0M" would say nothing
    text = std::to_string(value / scale) + suffix;
    if (text.size() <= width) return text;
  }
  return std::string(width, '*');
}

void FitNumberColumns(std::vector<BulletinColumn>& columns, std::size_t first,
                      const std::vector<std::vector<std::uint64_t>>& values, std::size_t room) {
  for (std::size_t i = first; i < columns.size(); ++i) {
    columns[i].Width = columns[i].Head.size();
    for (const std::vector<std::uint64_t>& row : values)
      if (i - first < row.size())
        columns[i].Width = std::max(columns[i].Width, std::to_string(row[i - first]).size());
  }
  auto total = [&] {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
      sum += columns[i].Width + (i > 0 ? columns[i].Gap : 0);
    return sum;
  };
  while (total() > room) {
    BulletinColumn* widest = nullptr;
    for (std::size_t i = first; i < columns.size(); ++i)
      if (columns[i].Width > columns[i].Head.size() &&
          (!widest || columns[i].Width > widest->Width))
        widest = &columns[i];
    if (!widest) return;  // the heads alone do not fit: the box cuts the row
    --widest->Width;
  }
}

}  // namespace reports

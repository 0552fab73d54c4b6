// The ANSI bulletins of callers, nodes and stats: byte for byte against the
// golden files, their SAUCE records read back field by field, their lines
// checked for width and stray controls, and each rendered by ansilove.
#include "reports/bulletin.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "report_fixture.hpp"

namespace reports_test {
namespace {

const std::string GoldenDirectory = std::string(TOV_SOURCE_DIR) + "/tests/reports/bulletins/";

struct BulletinCase {
  const char* File;  // under tests/reports/bulletins/
  std::vector<std::string> Args;
  const char* Title;
  const char* Author;
  const char* Group;
  std::function<void(const std::string& system)> Change = {};
};

// Node 2's caller list and log hold names with controls (ESC and its sequence,
// BEL, the DOS end-of-file byte 26) and a name longer than the nodes' column.
void HostileNames(const std::string& system) {
  fixture::WriteFile(system + "NODE2/SLCALLER.BBS",
                     fixture::CallerFileBytes(
                         {{"CLARA", 9600, "03-15-94", "09:00", "09:30"},
                          {"ROGUE\x1b[2J\x07\x1a\xc9\xcdHI", 2400, "03-16-94", "10:00", "10:20"}}));
  fixture::WriteFile(
      system + "NODE2/SYSTEM.LOG",
      fixture::DosText({Stars(), "15-Mar-94 09:00  CLARA online at 9600 baud", Stars(),
                        "01-Jun-26 11:40  WILHELMINA \x1b[5mCARTWRIGHT-OAKES THE "
                        "THIRD online at 2400 baud"}));
}

const BulletinCase BulletinCases[] = {
    {"callers.ans", {"callers", "--all-nodes"}, "Last callers", "Sysop", "Test BBS", HostileNames},
    {"callers_signed.ans",
     {"callers", "--node", "2", "--title", "Who called", "--author",
      "Mara Quill of the Harbour Lights", "--group", "Tarnwick \xE2\x95\x90 Crew"},
     "Who called",
     "Mara Quill of the Ha",
     "Tarnwick \xCD Crew"},
    {"callers_empty.ans",
     {"callers"},
     "Last callers",
     "Sysop",
     "Test BBS",
     [](const std::string& system) { fixture::WriteFile(system + "NODE1/SLCALLER.BBS", ""); }},
    {"nodes.ans", {"nodes"}, "Nodes", "Sysop", "Test BBS", HostileNames},
    {"history.ans",
     {"history", "BOB, \"THE\" BUILDER"},
     "Calls of BOB, \"THE\" BUILDER",
     "Sysop",
     "Test BBS"},
    {"stats_day.ans", {"stats", "--all-nodes"}, "Activity by day", "Sysop", "Test BBS"},
    {"stats_node.ans",
     {"stats", "--all-nodes", "--by", "node"},
     "Activity by node",
     "Sysop",
     "Test BBS"},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The SAUCE record as a viewer reads it from the last 128 bytes.
struct Sauce {
  std::string Id, Version, Title, Author, Group, Date;
  std::uint32_t FileSize = 0;
  int DataType = -1, FileType = -1;
  int Width = 0, Lines = 0, Comments = -1, Flags = -1;
};

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string Unpadded(const std::string& bytes, std::size_t at, std::size_t width) {
  std::string text = bytes.substr(at, width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Sauce ReadSauce(const std::string& file) {
  Sauce sauce;
  if (file.size() < 128) return sauce;
  const std::string r = file.substr(file.size() - 128);
  sauce.Id = r.substr(0, 5);
  sauce.Version = r.substr(5, 2);
  sauce.Title = Unpadded(r, 7, 35);
  sauce.Author = Unpadded(r, 42, 20);
  sauce.Group = Unpadded(r, 62, 20);
  sauce.Date = r.substr(82, 8);
  sauce.FileSize = LittleEndian(r, 90, 4);
  sauce.DataType = static_cast<std::uint8_t>(r[94]);
  sauce.FileType = static_cast<std::uint8_t>(r[95]);
  sauce.Width = static_cast<int>(LittleEndian(r, 96, 2));
  sauce.Lines = static_cast<int>(LittleEndian(r, 98, 2));
  sauce.Comments = static_cast<std::uint8_t>(r[104]);
  sauce.Flags = static_cast<std::uint8_t>(r[105]);
  return sauce;
}

// The body's lines with their colour sequences taken out; a byte below 32
// other than a whole SGR sequence or a CR LF line end fails the test.
std::vector<std::string> VisibleLines(const std::string& body) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(body[i]);
    if (byte == 0x1b) {
      const std::size_t end = body.find('m', i);
      const bool sgr = body.compare(i, 2, "\x1b[") == 0 && end != std::string::npos &&
                       body.find_first_not_of("0123456789;", i + 2) == end;
      EXPECT_TRUE(sgr) << "an escape that is no colour sequence at byte " << i;
      if (!sgr) return lines;
      i = end;
    } else if (byte == '\r') {
      EXPECT_EQ(body.compare(i, 2, "\r\n"), 0) << "a CR without its LF at byte " << i;
      lines.emplace_back();
      ++i;
    } else {
      EXPECT_FALSE(byte < 32 || byte == 127) << "control byte " << int{byte} << " at byte " << i;
      lines.back() += body[i];
    }
  }
  EXPECT_TRUE(lines.back().empty()) << "the last line has no line end";
  lines.pop_back();
  return lines;
}

// Width and height of a PNG from its header; {0, 0} when it is none.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto big = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<std::uint8_t>(png[at + i]);
    return value;
  };
  return {big(16), big(20)};
}

class Bulletins : public ReportBbs {
 protected:
  std::string Produce(const BulletinCase& c) {
    std::filesystem::remove_all(System);
    std::filesystem::create_directories(NodeOne);
    std::filesystem::create_directories(NodeTwo);
    WriteBbs();
    if (c.Change) c.Change(System);
    std::vector<std::string> args = c.Args;
    args.insert(args.begin() + 1, {"--format", "ansi"});
    args.push_back(System);
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    return result.Out;
  }
};

TEST_F(Bulletins, EachReportWritesItsGoldenBulletinByteForByte) {
  for (const BulletinCase& c : BulletinCases) {
    SCOPED_TRACE(c.File);
    const std::string made = Produce(c);
    const std::string golden = ReadFile(GoldenDirectory + c.File);
    if (made != golden) {
      const std::filesystem::path made_dir =
          std::filesystem::temp_directory_path() / "tov-bulletins-made";
      std::filesystem::create_directories(made_dir);
      const std::string kept = (made_dir / c.File).string();
      fixture::WriteFile(kept, made);
      ADD_FAILURE() << "the bulletin differs from its golden file; it is kept in " << kept;
    }
  }
}

TEST_F(Bulletins, TheGoldenBulletinsAreWholeAnsiFilesWithTheirSauce) {
  for (const BulletinCase& c : BulletinCases) {
    SCOPED_TRACE(c.File);
    const std::string file = ReadFile(GoldenDirectory + c.File);
    ASSERT_GT(file.size(), 129u);
    const Sauce sauce = ReadSauce(file);
    EXPECT_EQ(sauce.Id, "SAUCE");
    EXPECT_EQ(sauce.Version, "00");
    EXPECT_EQ(sauce.Title, c.Title);
    EXPECT_EQ(sauce.Author, c.Author);
    EXPECT_EQ(sauce.Group, c.Group);
    EXPECT_EQ(sauce.Date, "20260601");
    EXPECT_EQ(sauce.DataType, 1);
    EXPECT_EQ(sauce.FileType, 1);
    EXPECT_EQ(sauce.Width, 80);
    EXPECT_EQ(sauce.Comments, 0);
    EXPECT_EQ(sauce.Flags & 1, 0) << "iCE colour is on";
    // The end-of-file byte comes right before the record, and FileSize counts
    // the bytes before it.
    EXPECT_EQ(sauce.FileSize, file.size() - 129);
    EXPECT_EQ(file[file.size() - 129], '\x1a');
    const std::string body = file.substr(0, file.size() - 129);
    EXPECT_EQ(body.find('\x1a'), std::string::npos);
    const std::vector<std::string> lines = VisibleLines(body);
    EXPECT_EQ(sauce.Lines, static_cast<int>(lines.size()));
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 79u) << line;
  }
}

TEST_F(Bulletins, AnsiloveRendersEachGoldenBulletinEightyColumnsWide) {
  for (const BulletinCase& c : BulletinCases) {
    SCOPED_TRACE(c.File);
    const std::string png = Root + "/" + c.File + ".png";
    const std::string command = std::string(TOV_ANSILOVE) + " -q -o '" + png + "' '" +
                                GoldenDirectory + c.File + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto [width, height] = PngSize(ReadFile(png));
    EXPECT_EQ(width, 640u);  // 80 columns of 8 pixels
    // 16 pixels a line and not one more: no line wrapped into a blank one.
    EXPECT_EQ(height, 16u * static_cast<std::uint32_t>(
                                ReadSauce(ReadFile(GoldenDirectory + c.File)).Lines));
  }
}

// A number too wide for its column is shown shorter, never cut to other digits.
TEST(BulletinNumbers, ANumberTooWideForItsColumnIsShownInThousandsOrStars) {
  struct Case {
    std::uint64_t Value;
    std::size_t Width;
    const char* Shown;
  } const cases[] = {{0, 1, "0"},        {9999, 4, "9999"},        {12345, 4, "12k"},
                     {12345, 3, "12k"},  {1234567, 5, "1234k"},    {1234567, 4, "1M"},
                     {1234567, 3, "1M"}, {7'000'000'000, 2, "7G"}, {12345, 2, "**"}};
  for (const Case& c : cases)
    EXPECT_EQ(reports::FittedNumber(c.Value, c.Width), c.Shown) << c.Value << " in " << c.Width;
}

// Columns grow to their widest value, and when the row is too wide the widest
// narrow first, never below their heads.
TEST(BulletinNumbers, NumberColumnsNarrowFromTheWidestUntilTheRowFits) {
  using reports::BulletinColumn;
  struct Case {
    std::vector<std::vector<std::uint64_t>> Values;
    std::size_t Room;
    std::vector<std::size_t> Widths;  // of the two number columns
  } const cases[] = {
      {{{1, 2}}, 40, {2, 4}},                     // as wide as their heads
      {{{123456, 2}, {7, 1234567}}, 40, {6, 7}},  // as wide as their widest values
      {{{123456, 2}, {7, 1234567}}, 20, {4, 4}},  // 10 + 1 + 4 + 1 + 4 = 20
      {{{123456, 2}, {7, 1234567}}, 16, {2, 4}},  // no narrower than the heads
  };
  for (const Case& c : cases) {
    std::vector<BulletinColumn> columns = {
        {"Period", 10}, {"Up", 0, true, 1}, {"Down", 0, true, 1}};
    reports::FitNumberColumns(columns, 1, c.Values, c.Room);
    EXPECT_EQ(columns[0].Width, 10u);
    EXPECT_EQ((std::vector<std::size_t>{columns[1].Width, columns[2].Width}), c.Widths)
        << "room " << c.Room;
  }
}

// A title, author or group typed with characters the PC has no byte for gets
// "?" for each, in the SAUCE record and in the box: UTF-8 bytes in a PC file
// would show as other letters, and a cut could split one.
TEST_F(Bulletins, TypedLabelsAreWrittenInThePcsBytesOnly) {
  struct Case {
    const char* Option;
    std::string Typed;
    std::string Sauce;  // the field read back
    std::string Boxed;  // on the box's top line ("" for the author, not shown)
  };
  const Case cases[] = {
      {"--group", "Crew \xE2\x9C\x93 \xC3\xA9", "Crew ? \x82", "Crew ? \x82: Last callers"},
      {"--group", "\xE2\x98\xBA Club", "? Club", "? Club: Last callers"},
      {"--author", "Sys\xF0\x9F\x98\x80op", "Sys?op", ""},
      {"--title", std::string(33, 'T') + "\xE2\x9C\x93\xE2\x9C\x93\xE2\x9C\x93",
       std::string(33, 'T') + "??", ""},
  };
  for (const Case& c : cases) {
    const std::string file = Produce({"", {"callers", c.Option, c.Typed}, "", "", ""});
    const Sauce sauce = ReadSauce(file);
    const std::string& field = std::string(c.Option) == "--title"    ? sauce.Title
                               : std::string(c.Option) == "--author" ? sauce.Author
                                                                     : sauce.Group;
    EXPECT_EQ(field, c.Sauce) << c.Typed;
    const std::vector<std::string> lines = VisibleLines(file.substr(0, file.find('\x1a')));
    ASSERT_FALSE(lines.empty());
    if (!c.Boxed.empty()) {
      EXPECT_NE(lines[0].find(c.Boxed), std::string::npos) << lines[0];
    }
    for (const std::string& line : lines) EXPECT_EQ(line.find('\xE2'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace reports_test

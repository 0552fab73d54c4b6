// What other programs read back: the JSON parsed by nlohmann, the CSV by
// python3's csv module, names with every PC character, and the bulletin bytes.
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/cp437.hpp"
#include "report_fixture.hpp"
#include "reports/line_stream.hpp"

namespace reports_test {
namespace {

// UTF-8 text back to the PC bytes whose glyphs it shows.
std::string PcBytes(const std::string& utf8) {
  std::string pc;
  std::u32string wide;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 7;
    for (std::size_t k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    int found = -1;
    for (int b = 1; b < 256 && found < 0; ++b)
      if (platform::Cp437ToUnicode(static_cast<std::uint8_t>(b)) == c) found = b;
    pc += found < 0 ? '\0' : static_cast<char>(found);
  }
  return pc;
}

// Every PC byte but 0, in names of at most 35 characters.
std::vector<std::string> EveryPcCharacter() {
  std::vector<std::string> names;
  for (int b = 1; b < 256; ++b) {
    if (names.empty() || names.back().size() == 35) names.emplace_back();
    names.back() += static_cast<char>(b);
  }
  return names;
}

// Names that begin with what a spreadsheet takes for a formula, or with the
// quote that guards one; and plain numbers, which are not guarded (15: a list
// shows no more).
const std::vector<std::string> FormulaNames = {"=1+2", "+1",   "-1+2", "@SUM(A1)", "'=1",
                                               "''",   "'",    "-7",   "-",        "-5.5",
                                               "-.5",  "-1e3", "-1e",  "-1.2.3",   "-1e3+A1"};

// A decimal number as a spreadsheet reads one, which needs no guard.
bool IsPlainNumber(const std::string& cell) {
  static const std::regex Decimal(R"(-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(cell, Decimal);
}

// A CSV cell as the README tells a script to read it: one ' taken off a cell
// that begins with one. No cell begins with what a spreadsheet would take for a
// formula, but a plain number.
std::string Unguarded(const std::string& cell) {
  const bool number = IsPlainNumber(cell);
  EXPECT_TRUE(cell.empty() || number || std::string("=+-@\t\r").find(cell[0]) == std::string::npos)
      << "a formula: " << cell;
  return cell.starts_with('\'') ? cell.substr(1) : cell;
}

TEST_F(ReportBbs, JsonIsParsedBackWithNumbersDatesAndBooleans) {
  const nlohmann::json callers =
      nlohmann::json::parse(RunTov({"callers", "--all-nodes", "--format", "json", System}).Out);
  ASSERT_EQ(callers["callers"].size(), 4u);
  EXPECT_EQ(callers["callers"][1]["node"], 2);
  EXPECT_EQ(callers["callers"][0]["date"], "1994-03-15");
  EXPECT_EQ(callers["callers"][3]["local"], true);
  EXPECT_EQ(callers["callers"][3]["speed_text"], "LOCAL");
  // The call past midnight began the day before the file's date; the log-on as a
  // date-time orders the calls as tov merges them.
  EXPECT_EQ(callers["callers"][2]["name"], "ADA LOVELACE");
  EXPECT_EQ(callers["callers"][2]["date"], "1994-03-15");
  EXPECT_EQ(callers["callers"][2]["log_on_at"], "1994-03-14T23:50");
  EXPECT_EQ(callers["callers"][2]["log_off_at"], "1994-03-15T00:10");
  for (std::size_t i = 1; i < callers["callers"].size(); ++i)
    EXPECT_GE(callers["callers"][i - 1]["log_on_at"].get<std::string>(),
              callers["callers"][i]["log_on_at"].get<std::string>())
        << "row " << i;
  const nlohmann::json user =
      nlohmann::json::parse(RunTov({"user", "MARA QUILL", "--format", "json", System}).Out);
  EXPECT_FALSE(user.contains("password"));
  EXPECT_EQ(user["flags"]["B8"], true);
  EXPECT_EQ(user["settings"]["mail_check"], true);
  EXPECT_EQ(user["age"], 67);
  const nlohmann::json errors =
      nlohmann::json::parse(RunTov({"errors", "--format", "json", System}).Out);
  EXPECT_EQ(errors["lines"].size(), 6u);
  EXPECT_EQ(errors["summary"]["errors"], 2);
}

TEST_F(ReportBbs, CsvIsReadBackByARealParser) {
  const auto rows = CsvReadBack(RunTov({"callers", "--format", "csv", System}).Out, Root);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][3], "name");
  EXPECT_EQ(rows[1][3], "BOB, \"THE\" BUILDER");
  // speed is a number in every row, its text beside it, as in JSON.
  EXPECT_EQ(rows[0][8], "speed");
  EXPECT_EQ(rows[0][9], "speed_text");
  EXPECT_EQ(rows[3][8], "0");
  EXPECT_EQ(rows[3][9], "LOCAL");
  EXPECT_EQ(rows[2][8], "2400");
  EXPECT_EQ(rows[2][9], "2400");
  const auto user =
      CsvReadBack(RunTov({"user", "MARA QUILL", "--format", "csv", System}).Out, Root);
  for (const auto& row : user) EXPECT_EQ(row.size(), 2u);
}

TEST_F(ReportBbs, NamesWithEveryPcCharacterRoundTripThroughCsvAndJson) {
  // Node 1 calls itself by every PC character, node 2 by formulas.
  const std::vector<std::string> nodeNames[] = {EveryPcCharacter(), FormulaNames};
  std::vector<fixture::CallerSpec> callers[2];
  for (int node = 0; node < 2; ++node) {
    for (const std::string& name : nodeNames[node]) callers[node].push_back({name, 2400});
    fixture::WriteFile((node == 0 ? NodeOne : NodeTwo) + "SLCALLER.BBS",
                       fixture::CallerFileBytes(callers[node]));
  }
  // MOX.SEC is a text file: its names cannot hold a line end or the text's end.
  std::vector<std::string> listed;
  for (const auto& names : nodeNames)
    for (std::string name : names) {
      std::erase_if(name, [](char c) { return c == '\r' || c == '\n' || c == '\x1a'; });
      listed.push_back(name);
    }
  fixture::WriteFile(System + "MOX.SEC", fixture::DosText(listed));

  for (int node = 0; node < 2; ++node) {
    SCOPED_TRACE("node " + std::to_string(node + 1));
    const std::string number = std::to_string(node + 1);
    const auto csv =
        CsvReadBack(RunTov({"callers", "--node", number, "--format", "csv", System}).Out, Root);
    const nlohmann::json json = nlohmann::json::parse(
        RunTov({"callers", "--node", number, "--format", "json", System}).Out);
    const std::vector<fixture::CallerSpec>& list = callers[node];
    ASSERT_EQ(csv.size(), list.size() + 1);
    ASSERT_EQ(json["callers"].size(), list.size());
    for (std::size_t row = 1; row <= list.size(); ++row) {
      const std::string& name = list[list.size() - row].Name;  // newest first
      EXPECT_EQ(PcBytes(Unguarded(csv[row][3])), name) << "CSV row " << row;
      if (IsPlainNumber(name)) {
        EXPECT_EQ(csv[row][3], name) << "a plain number guarded";
      }
      EXPECT_EQ(PcBytes(json["callers"][row - 1]["name"].get<std::string>()), name)
          << "JSON row " << row;
    }
  }
  const auto list = CsvReadBack(RunTov({"update-list", "--format", "csv", System}).Out, Root);
  const nlohmann::json names =
      nlohmann::json::parse(RunTov({"update-list", "--format", "json", System}).Out);
  ASSERT_EQ(list.size(), listed.size() + 1);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(PcBytes(Unguarded(list[i + 1][0])), listed[i]);
    EXPECT_EQ(PcBytes(names["names"][i].get<std::string>()), listed[i]);
  }
}

TEST_F(ReportBbs, Cp437GivesThePcBytesWithCrLfAndNoControls) {
  fixture::WriteFile(NodeOne + "SLCALLER.BBS",
                     fixture::CallerFileBytes(
                         {{"\xC9\xCD\xBB \x01\x07\x1b[2J \xE1", 0, "12-24-93", "23:59", "00:01"}}));
  const RunResult result = RunTov({"callers", "--cp437", System});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(
      result.Out,
      "Node  Row  Record  Name                                 Date      LogOn  LogOff  Speed\r\n"
      "   1    1       0  \xC9\xCD\xBB ???[2J \xE1                         12-24-93  23:59  00:01  "
      " LOCAL\r\n");
  // The same row as UTF-8: the glyphs the PC shows.
  const RunResult utf8 = RunTov({"callers", System});
  EXPECT_NE(
      utf8.Out.find(
          "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x98\xBA\xE2\x80\xA2\xE2\x86\x90[2J \xC3\x9F"),
      std::string::npos)
      << utf8.Out;
}

// PC text as UTF-8 the plain way, a byte at a time: what the reports' table and
// their ASCII steps must give.
std::string Utf8ByteAtATime(std::string_view pc) {
  std::string text;
  for (char byte : pc) {
    const char32_t c = platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// Texts for the conversions: every byte alone; every byte at every place of a
// run of ASCII of 1 to 40 bytes (the steps of 8 and 16 and the last step that
// overlaps the one before); all 256 bytes; mostly-ASCII texts of every length up
// to 300 from a fixed seed; one of 100,000 bytes.
std::vector<std::string> ConversionTexts() {
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b) texts.emplace_back(1, static_cast<char>(b));
  for (std::size_t length = 1; length <= 40; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (int b :
           std::initializer_list<int>{0, 9, 10, 13, 26, '"', '\\', 31, 127, 128, 176, 255}) {
        std::string text(length, 'a');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + i % 26);
        text[at] = static_cast<char>(b);
        texts.push_back(text);
      }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  texts.push_back(all);
  std::uint32_t seed = 19940316;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += static_cast<char>(next() % 8 == 0 ? next() % 256 : 32 + next() % 95);
    texts.push_back(text);
  }
  std::string long_text;
  while (long_text.size() < 100000)
    long_text += static_cast<char>(next() % 50 == 0 ? next() % 256 : 32 + next() % 95);
  texts.push_back(long_text);
  return texts;
}

// The JSON of PC text is written by hand; it must stay byte for byte what
// nlohmann writes for the same UTF-8, for every byte and at every place.
TEST(ReportOutput, PcTextAsJsonIsNlohmannsDumpByteForByte) {
  reports::Output out;
  out.Kind = reports::Format::Json;
  for (const std::string& pc : ConversionTexts()) {
    const std::string utf8 = Utf8ByteAtATime(pc);
    const std::string expected = nlohmann::json(utf8).dump();
    const std::string shown = testing::PrintToString(pc.substr(0, 300));
    ASSERT_TRUE(reports::Utf8(pc) == utf8) << shown;
    ASSERT_TRUE(reports::Dump(reports::JsonText(pc)) == expected) << shown;
    std::string appended = "[";
    reports::AppendJsonText(appended, pc);
    ASSERT_TRUE(appended == "[" + expected) << shown;
    out.Pending.clear();
    reports::PutJsonText(out, pc);
    ASSERT_TRUE(std::string_view(out.Pending.data(), out.Pending.size()) == expected) << shown;
  }
}

// A CSV row is put together in place: the guard, the quotes and the doubled
// quotes as RFC 4180 and the formula guard want them, each way they meet.
TEST(ReportOutput, CsvFieldsAreGuardedAndQuotedInPlace) {
  struct Case {
    std::vector<std::string> Fields;
    std::string Row;
  };
  const std::vector<Case> cases = {
      {{"plain", "two words", ""}, "plain,two words,\r\n"},
      {{""}, "\"\"\r\n"},
      {{"a,b", "say \"hi\"", "\"", "\"\""}, "\"a,b\",\"say \"\"hi\"\"\",\"\"\"\",\"\"\"\"\"\"\r\n"},
      {{" lead", "trail ", " "}, "\" lead\",\"trail \",\" \"\r\n"},
      {{"=1+2", "+1", "@SUM(A1)", "'", "-", "-7", "12"}, "'=1+2,'+1,'@SUM(A1),'','-,-7,12\r\n"},
      {{"=a\"b", "= x ", "=a,b", "- "}, "\"'=a\"\"b\",\"'= x \",\"'=a,b\",\"'- \"\r\n"},
      {{"line\nbreak", "cr\rhere", "\tTab"}, "\"line\nbreak\",\"cr\rhere\",'\tTab\r\n"},
  };
  for (const Case& c : cases) {
    std::string row;
    switch (c.Fields.size()) {
      case 1:
        row = reports::CsvRow({c.Fields[0]});
        break;
      case 3:
        row = reports::CsvRow({c.Fields[0], c.Fields[1], c.Fields[2]});
        break;
      case 4:
        row = reports::CsvRow({c.Fields[0], c.Fields[1], c.Fields[2], c.Fields[3]});
        break;
      default:
        row = reports::CsvRow({c.Fields[0], c.Fields[1], c.Fields[2], c.Fields[3], c.Fields[4],
                               c.Fields[5], c.Fields[6]});
    }
    EXPECT_EQ(row, c.Row);
  }
}

// Dump keeps one serializer for the run: every value comes out as dump() gives
// it, also after a value it refused (text that is not UTF-8).
TEST(ReportOutput, DumpIsNlohmannsDumpForEveryKindOfValueAndAfterARefusal) {
  const std::vector<nlohmann::json> values = {
      nullptr,
      true,
      -5,
      std::uint64_t{18446744073709551615u},
      3.25,
      1e300,
      -0.0,
      "quote \" backslash \\ controls \x01\x1f\n\r\t\b\f del \x7f \xE2\x98\xBA",
      nlohmann::json::object(),
      nlohmann::json::array(),
      {{"node", 1}, {"lines", {"a", "b"}}, {"summary", {{"errors", 0}, {"first", nullptr}}}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const nlohmann::json& value : values) EXPECT_EQ(reports::Dump(value), value.dump());
    EXPECT_THROW(reports::Dump(nlohmann::json("cut \xE2\x98")), nlohmann::json::type_error);
  }
}

// A stream that keeps each write it gets, unbuffered, so every write out of the
// report is seen as it was made.
struct WritesSeen {
  std::vector<std::string> Writes;
  std::FILE* Stream = nullptr;
  WritesSeen() {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
      static_cast<WritesSeen*>(cookie)->Writes.emplace_back(data, size);
      return static_cast<ssize_t>(size);
    };
    Stream = fopencookie(this, "w", functions);
    std::setvbuf(Stream, nullptr, _IONBF, 0);
  }
  ~WritesSeen() { std::fclose(Stream); }
};

// The text format: UTF-8, or with --cp437 the PC's bytes with the controls as
// "?", each line ended as the format ends it.
TEST(ReportOutput, ShownTextIsTheByteAtATimeConversion) {
  for (bool cp437 : {false, true}) {
    WritesSeen seen;
    reports::Output out;
    out.Stream = seen.Stream;
    out.Cp437 = cp437;
    for (const std::string& pc : ConversionTexts()) {
      std::string expected = pc;
      for (char& c : expected)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
      if (!cp437) expected = Utf8ByteAtATime(pc);
      ASSERT_TRUE(reports::Shown(out, pc) == expected) << testing::PrintToString(pc.substr(0, 300));
      reports::PutShownLine(out, pc);
      ASSERT_TRUE(reports::WriteOut(out));
      std::string written;
      for (const std::string& write : seen.Writes) written += write;
      seen.Writes.clear();
      ASSERT_TRUE(written == expected + (cp437 ? "\r\n" : "\n"))
          << testing::PrintToString(pc.substr(0, 300));
    }
  }
}

// Lines put together in the output's buffer still reach the stream in blocks
// of at least 64 KiB that end on a line's end, and make the whole document.
TEST(ReportOutput, LinesReachTheStreamInBlocksOfWholeLines) {
  for (reports::Format kind : {reports::Format::Text, reports::Format::Json}) {
    WritesSeen seen;
    reports::Output out;
    out.Stream = seen.Stream;
    out.Kind = kind;
    reports::LineStream lines;
    lines.Out = &out;
    lines.Head = {{"node", 1}};
    nlohmann::json expected = nlohmann::json::array();
    std::string text;
    for (int n = 0; n < 20000; ++n) {
      const std::string line = "Error " + std::to_string(n) + " \"\xB0\xDB\x01\" \\ " +
                               std::string(static_cast<std::size_t>(n % 60), 'x');
      reports::StreamLine(lines, line);
      expected.push_back(Utf8ByteAtATime(line));
      text += Utf8ByteAtATime(line) + "\n";
    }
    reports::EndLines(lines, {});
    EXPECT_EQ(reports::Finish(out), reports::Printed);
    ASSERT_GT(seen.Writes.size(), 2u);
    std::string whole;
    for (std::size_t i = 0; i < seen.Writes.size(); ++i) {
      const std::string& write = seen.Writes[i];
      if (i + 1 < seen.Writes.size()) {
        EXPECT_GE(write.size(), reports::OutputBlock) << i;
      }
      EXPECT_TRUE(write.ends_with('\n')) << i;
      whole += write;
    }
    if (kind == reports::Format::Text) {
      EXPECT_EQ(whole, text);
    } else {
      const nlohmann::json document = nlohmann::json::parse(whole);
      EXPECT_EQ(document["lines"], expected);
      EXPECT_EQ(document["node"], 1);
    }
  }
}

TEST(LineStream, AFailureMidwayLeavesWholeJsonWithTheFailure) {
  std::FILE* stream = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  reports::Output out;
  out.Stream = stream;
  out.Errors = errors;
  out.Kind = reports::Format::Json;
  reports::LineStream lines;
  lines.Out = &out;
  lines.Head = {{"node", 1}};
  reports::StreamLine(lines, "first");
  reports::StreamLine(lines, "second \"quoted\"");
  const int status =
      reports::FailLines(lines, {100, "reading", "/bbs/ERRORS.LOG", "Input/output error"});
  EXPECT_EQ(status, 100);
  const nlohmann::json document = nlohmann::json::parse(ReadBack(stream));
  EXPECT_EQ(document["lines"].size(), 2u);
  EXPECT_EQ(document["failure"]["code"], 100);
  EXPECT_EQ(ReadBack(errors),
            "tov: run-time error 100: reading /bbs/ERRORS.LOG: Input/output error\n");
}

}  // namespace
}  // namespace reports_test

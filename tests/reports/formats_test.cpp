// What other programs read back: the JSON parsed by nlohmann, the CSV by
// python3's csv module, names with every PC character, and the bulletin bytes.
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/cp437.hpp"
#include "report_fixture.hpp"
#include "reports/line_stream.hpp"

namespace reports_test {
namespace {

// The rows of a CSV text as python3's csv module reads them.
std::vector<std::vector<std::string>> CsvReadBack(const std::string& csv, const std::string& dir) {
  const std::string file = dir + "/read-back.csv";
  fixture::WriteFile(file, csv);
  const std::string command =
      "python3 -c 'import csv, json, sys; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\", "
      "errors=\"strict\")))))' " +
      file;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "python3 could not read the CSV";
  return nlohmann::json::parse(text).get<std::vector<std::vector<std::string>>>();
}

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

// Text typed on the command line (or in a URL) as the PC text of the BBS's
// files: what the reports print of a name has to find that name again.
#include <sstream>

#include "report_fixture.hpp"
#include "reports/output.hpp"

namespace reports_test {
namespace {

TEST(TypedText, EachCharacterBecomesThePcByteWhoseGlyphItIs) {
  struct Case {
    const char* Typed;
    std::string Text;   // PcText: for lookups
    std::string Label;  // PcLabel: for a bulletin's title, author and group
  };
  const Case cases[] = {
      {"MARA QUILL", "MARA QUILL", "MARA QUILL"},
      {"Caf\xC3\xA9 \xE2\x95\x90", "Caf\x82 \xCD", "Caf\x82 \xCD"},
      // The glyphs of control bytes, as the reports show a control in a name.
      {"BAD\xE2\x86\x90GUY",
       "BAD\x1B"
       "GUY",
       "BAD\x1B"
       "GUY"},
      {"\xE2\x98\xBA\xE2\x80\xA2\xE2\x8C\x82", "\x01\x07\x7F", "\x01\x07\x7F"},
      // No PC byte for it: kept for a lookup (it finds nothing), "?" on a label.
      {"OK \xE2\x9C\x93", "OK \xE2\x9C\x93", "OK ?"},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", "?!"},
      // A byte that is no UTF-8 is a PC byte already.
      {"\x90VIL \xC3", "\x90VIL \xC3", "\x90VIL \xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reports::PcText(c.Typed), c.Text) << c.Typed;
    EXPECT_EQ(reports::PcLabel(c.Typed), c.Label) << c.Typed;
  }
}

class TypedNames : public ReportBbs {};

// A caller whose name holds control bytes is printed with their glyphs; that
// text, typed back, finds the caller's visits.
TEST_F(TypedNames, ANamePrintedWithGlyphsIsFoundByThem) {
  const std::string names[] = {"ROGUE\x1b[2J", "BELL\x07RINGER", "HOUSE\x7f", "\x01SMILE"};
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    lines.push_back(Stars());
    lines.push_back("16-Mar-94 10:00  " + name + " online at 2400 baud");
    lines.push_back("16-Mar-94 10:20  " + name + " offline");
  }
  fixture::WriteFile(NodeTwo + "SYSTEM.LOG", fixture::DosText(lines));
  for (const std::string& name : names) {
    const std::string shown = reports::Utf8(name);
    const RunResult history = RunTov({"history", shown, "--node", "2", System});
    EXPECT_EQ(history.Status, 0) << shown << ": " << history.Err;
    EXPECT_NE(history.Out.find("16-Mar-94  10:00  10:20"), std::string::npos) << history.Out;
  }
}

// A name that finds nothing is told as it was typed, whatever its characters.
TEST_F(TypedNames, ANameNotFoundIsToldAsTyped) {
  const struct {
    std::vector<std::string> Args;
    std::string Told;
  } cases[] = {
      {{"history", "NOBODY \xE2\x9C\x93"}, "no visit of NOBODY \xE2\x9C\x93 in SYSTEM.LOG"},
      {{"history", "CAF\xC3\x89", "--all-nodes"}, "no visit of CAF\xC3\x89 in SYSTEM.LOG"},
      {{"user", "NOBODY \xE2\x9C\x93"}, "no user NOBODY \xE2\x9C\x93 in USERS.BBS"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Args;
    args.push_back(System);
    const RunResult result = RunTov(args);
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find(c.Told), std::string::npos) << result.Err;
  }
}

// tov --help says which reports take no --format; each report's own --help
// has to agree.
TEST(ReportsHelp, TheReportsSaidToTakeFormatTakeIt) {
  const std::string help = reports::ReportsUsage();
  const std::size_t but = help.find("Every report but ");
  ASSERT_NE(but, std::string::npos) << help;
  const std::string exceptions = help.substr(but, help.find(" takes --format", but) - but);
  std::istringstream lines(help);
  int reports = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  tov ", 0) != 0) continue;
    const std::string name = line.substr(6, line.find(' ', 6) - 6);
    const RunResult own = RunTov({name, "--help"});
    EXPECT_EQ(own.Status, 0) << name;
    const bool takesFormat = own.Out.find("--format") != std::string::npos;
    const bool excepted = (" " + exceptions + " ").find(" " + name + " ") != std::string::npos;
    EXPECT_NE(takesFormat, excepted) << name << ": " << exceptions;
    ++reports;
  }
  EXPECT_GE(reports, 12);
}

}  // namespace
}  // namespace reports_test

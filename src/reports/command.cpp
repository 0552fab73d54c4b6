// The reports' command line, read by CLI11: one parser per report, the report's
// name standing in for the program name.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/cp437.hpp"
#include "reports/bulletin.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// The web server, when this program has one.
int RunServe(Output& out, const Request& request) {
  // Tested when the command runs, so serve stays in the table and the usage text even where
  // ServeCommand is not set.
  if (!ServeCommand) return Usage(out, "this program has no web server");
  return ServeCommand(out, request);
}

// One row drives the whole command: Name finds it, Arguments and Description make the usage text,
// Description heads --help, and Run gets the filled Request once the options have passed.
struct ReportEntry {
  const char* Name;
  const char* Arguments;
  const char* Description;
  int (*Run)(Output&, const Request&);
};

// The order is that of the usage text, and the earlier entry wins a tie in ClosestReport.
// AddOptions and HasBulletin compare these names as text, so a renamed report has to be changed
// there too.
constexpr ReportEntry Reports[] = {
    {"callers", "[--node N | --all-nodes] [DIR]",
     "the last callers of a node, newest first (all nodes merged by log-on)", CallersReport},
    {"user", "NAME [--show-password] [DIR]", "the user record of NAME", UserReport},
    {"visit", "[--node N] [--row R | --caller NAME] [DIR]",
     "the caller's visit in SYSTEM.LOG and its counts", VisitReport},
    {"answers", "NAME [--layout 1|2] [DIR]", "the caller's new-user answers", AnswersReport},
    {"errors", "[--node N] [--summary] [DIR]", "the node's ERRORS.LOG, or its summary",
     ErrorsReport},
    {"update-list", "[DIR]", "the names on the users-to-update list (MOX.SEC)", UpdateListReport},
    {"nodes", "[DIR]", "every node: who is on now, else who called last; today's calls",
     NodesReport},
    {"history", "NAME [--node N | --all-nodes] [DIR]",
     "every visit of NAME in SYSTEM.LOG, oldest first, with its counts", HistoryReport},
    {"stats", "[--node N | --all-nodes] [--by day|hour|node] [--since DATE] [--until DATE] [DIR]",
     "calls, callers, new users, messages, transfers, pages, errors and minutes per period",
     StatsReport},
    {"events", "[--node N | --all-nodes] [--since DATE] [--kind K,...] [--follow] [DIR]",
     "the events of the logs merged by date and time; --follow goes on as the BBS writes",
     EventsReport},
    {"watch",
     "[--node N | --all-nodes] [--on K,...] --exec COMMAND [--timeout S] [--queue N] [DIR]",
     "runs COMMAND (/bin/sh -c) for each event the BBS writes from now on, the event on its "
     "standard input and in TOV_EVENT_* variables",
     WatchReport},
    {"serve", "[--listen ADDR:PORT] [--token-file FILE] [DIR...]",
     "a read-only web page and JSON API of the BBSes, live, until stopped", RunServe},
};

// The match is exact, letter case included: "Callers" is not found here, but ClosestReport ignores
// case and suggests "callers" at distance 0.
const ReportEntry* FindReport(std::string_view word) {
  for (const ReportEntry& entry : Reports)
    if (word == entry.Name) return &entry;
  return nullptr;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The edits (a character put in, taken out, changed, or two swapped) from one
// word to the other, letter case aside.
std::size_t EditDistance(std::string_view from, std::string_view to) {
  const std::size_t columns = to.size() + 1;
  // Three rows are enough, reused in turn by i % 3: a step looks back one row for a plain edit and
  // two for a swap.
  std::vector<std::size_t> rows(3 * columns);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
    return rows[(i % 3) * columns + j];
  };
  for (std::size_t i = 0; i <= from.size(); ++i)
    for (std::size_t j = 0; j <= to.size(); ++j) {
      if (i == 0 || j == 0) {
        // Against an empty word the distance is the other word's length; one of i and j is 0, so
        // the sum is that length.
        at(i, j) = i + j;
        continue;
      }
      const bool same = Lower(from[i - 1]) == Lower(to[j - 1]);
      // The three ways here are to take a character out of `from`, to put one in, or to go on
      // diagonally, which costs 1 only when the characters differ.
      std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + !same});
      // Two neighbours swapped cost one edit instead of two: "suer" to "user" matches at i = 2, j
      // = 2 and takes at(0, 0) + 1 = 1.
      if (i > 1 && j > 1 && Lower(from[i - 1]) == Lower(to[j - 2]) &&
          Lower(from[i - 2]) == Lower(to[j - 1]))
        best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
    }
  return at(from.size(), to.size());
}

// The report whose name is fewest edits away from the word (the first of equals).
const ReportEntry& ClosestReport(std::string_view word) {
  // Starting from the first entry means there is a result for whatever word is typed; "evnts"
  // leads to "events", one edit away.
  const ReportEntry* closest = &Reports[0];
  std::size_t fewest = EditDistance(word, closest->Name);
  for (const ReportEntry& entry : Reports)
    if (const std::size_t edits = EditDistance(word, entry.Name); edits < fewest) {
      fewest = edits;
      closest = &entry;
    }
  return *closest;
}

}  // namespace

namespace {

// The byte whose glyph this character is, the glyphs of the control bytes
// 1-31 and 127 included: the reports and the page show a control in a name as
// its glyph, so the same glyph typed back has to find that name.
std::uint8_t PcByte(char32_t c) {
  if (const std::uint8_t byte = platform::UnicodeToCp437(c); byte != 0) return byte;
  // Goes through 1 to 31, jumps to 127 and stops at 128, so the printable ASCII bytes are not
  // tried again.
  for (int byte = 1; byte < 128; byte = byte == 31 ? 127 : byte + 1)
    if (platform::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c)
      return static_cast<std::uint8_t>(byte);
  // 0 stands for "no such byte"; ToPc relies on it to choose its branch.
  return 0;
}

// UTF-8 as PC bytes; a character the PC has no byte for is `unmapped` (or, when
// that is empty, its UTF-8 bytes as they are); a byte that is no UTF-8 stays.
std::string ToPc(const std::string& typed, std::string_view unmapped) {
  std::string pc;
  // No step in the loop head: each branch moves i on by the bytes it has used.
  for (std::size_t i = 0; i < typed.size();) {
    const auto lead = static_cast<unsigned char>(typed[i]);
    // A length of 0 marks a continuation byte (0x80 to 0xBF) where a character should start.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    // A sequence cut off by the end of the text is not valid, and this also keeps the loop below
    // from reading past the end.
    bool valid = length > 0 && i + length <= typed.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(typed[i + k]);
      valid = (next & 0xC0) == 0x80;
      // Each further byte adds six bits: C3 A9 gives 3 * 64 + 41 = 233, U+00E9, which is byte 0x82
      // in code page 437.
      c = (c << 6) | (next & 0x3F);
    }
    const std::uint8_t byte = valid ? PcByte(c) : 0;
    // Only sequences of two bytes or more are translated; ASCII goes to the last branch and is
    // copied as it is.
    if (valid && length > 1 && byte != 0) {
      pc += static_cast<char>(byte);
      i += length;
    } else if (valid && length > 1 && !unmapped.empty()) {
      pc += unmapped;
      i += length;
    } else {
      // Moves on a single byte, so the one after a broken lead is looked at afresh. A valid
      // character without a PC byte passes here too when `unmapped` is empty: its lead is copied,
      // then each continuation byte in turn.
      pc += typed[i++];
    }
  }
  return pc;
}

}  // namespace

std::string PcText(const std::string& typed) {
  // For names that are searched for: a character without a PC byte keeps its own bytes, so it does
  // not turn into a "?" that could match another name.
  return ToPc(typed, "");
}

std::string PcLabel(const std::string& typed) {
  // For texts that are drawn: one "?" for each such character keeps one byte to a column, which
  // the fixed widths of the box and the SAUCE fields count on.
  return ToPc(typed, "?");
}

namespace {
// The reports that can be written as an ANSI bulletin.
bool HasBulletin(std::string_view report) {
  // Only these reports are offered --format ansi and the SAUCE options in AddOptions; for the
  // others that take --format, the parser turns "ansi" down.
  return report == "callers" || report == "nodes" || report == "stats" || report == "history";
}

// The options every report takes, and the ones of its own.
struct Parsed {
  // Stays "text" for serve and watch, which have no --format, so the checks after parsing treat
  // them as text.
  std::string Format = "text";
  bool Cp437 = false;
  std::string Name;
  std::string Caller;
  // Both option pointers belong to the CLI::App and are valid only while it lives; they are null
  // for a report without that option.
  CLI::Option* CallerOption = nullptr;  // visit only; given even with an empty NAME
  CLI::Option* KindOption = nullptr;    // events' --kind, watch's --on
  SauceFields Sauce;                    // as typed (UTF-8)
  Request Asked;
};

// The parser keeps references to the fields of `parsed` and writes them during parse, so `parsed`
// must stay in place until then. A field whose option is not given keeps its default.
void AddOptions(CLI::App& app, const std::string& report, Parsed& parsed) {
  Request& asked = parsed.Asked;
  // serve leaves early because it shares none of the options below: it takes any number of
  // directories, where the other reports take one.
  if (report == "serve") {
    app.add_option("--listen", asked.Listen, "ADDR:PORT to listen on (default 127.0.0.1:8437)");
    app.add_option("--token-file", asked.TokenFile,
                   "a file of mode 0600 holding the token (needed off loopback)");
    app.add_option("--max-connections", asked.MaxConnections,
                   "connections at once (default 1000; beyond: 503)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--max-live", asked.MaxLive, "live pages and streams at once (default 600)")
        ->check(CLI::Range(1, 100000));
    app.add_option("DIR", asked.Directories,
                   "BBS system directories, one BBS each (default: TARN, else here)");
    return;
  }
  if (report == "events")
    app.add_option("--format", parsed.Format, "text (default), csv, json or jsonl (JSON Lines)")
        ->check(CLI::IsMember({"text", "csv", "json", "jsonl"}));
  else if (report == "watch")
    ;  // it prints nothing but its messages: no format
  else if (HasBulletin(report)) {
    app.add_option("--format", parsed.Format,
                   "text (default), csv, json or ansi (a bulletin for the BBS's callers)")
        ->check(CLI::IsMember({"text", "csv", "json", "ansi"}));
    app.add_option("--title", parsed.Sauce.Title, "ansi: the SAUCE title (default: the report's)");
    app.add_option("--author", parsed.Sauce.Author,
                   "ansi: the SAUCE author (default: the sysop in CONFIG.BBS)");
    app.add_option("--group", parsed.Sauce.Group,
                   "ansi: the SAUCE group and the box's heading (default: the BBS's name)");
  } else
    app.add_option("--format", parsed.Format, "text (default), csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}));
  if (report != "watch")
    app.add_flag("--cp437", parsed.Cp437, "text in the PC's own bytes with CR LF (a bulletin)");
  if (report == "user" || report == "answers" || report == "history")
    app.add_option("NAME", parsed.Name, "the caller's name as the BBS wrote it")->required();
  const bool nodeOrAll = report == "callers" || report == "history" || report == "stats" ||
                         report == "events" || report == "watch";
  if (nodeOrAll || report == "visit" || report == "errors")
    app.add_option("--node", asked.Node, "the node (line of TOV.CFG; default 1)");
  if (nodeOrAll) app.add_flag("--all-nodes", asked.AllNodes, "every node of TOV.CFG");
  // The other option is looked up by name, so --node has to be added before this line.
  if (nodeOrAll) app.get_option("--all-nodes")->excludes("--node");
  if (report == "user")
    app.add_flag("--show-password", asked.ShowPassword, "also show the password");
  if (report == "visit") {
    CLI::Option* row = app.add_option("--row", asked.Row, "row R of the list (default 1)");
    // --caller and --row both choose the call, so only one may be given. The pointer is kept
    // because an empty NAME still counts as given.
    parsed.CallerOption =
        app.add_option("--caller", parsed.Caller, "the newest call of NAME")->excludes(row);
  }
  if (report == "answers")
    app.add_option("--layout", asked.Layout, "1 (default) or 2")->check(CLI::IsMember({1, 2}));
  if (report == "errors")
    app.add_flag("--summary", asked.Summary, "only the count and the first and last date");
  if (report == "stats") {
    app.add_option("--by", asked.By, "day (default), hour or node")
        ->check(CLI::IsMember({"day", "hour", "node"}));
    app.add_option("--since", asked.Since, "from this day on (YYYY-MM-DD)");
    app.add_option("--until", asked.Until, "up to this day (YYYY-MM-DD)");
  }
  if (report == "events") {
    app.add_option("--since", asked.Since, "from this day on (YYYY-MM-DD)");
    parsed.KindOption =
        app.add_option("--kind", asked.Kinds,
                       "only these kinds, separated by commas (or --kind again): logon, logoff, "
                       "message_entered, message_deleted, download, upload, private_upload, "
                       "sysop_paged, other, error, new_user")
            ->join();  // given again, its kinds are added (one line each)
    app.add_flag("--follow", asked.Follow, "go on printing as the BBS writes, until stopped");
  }
  if (report == "watch") {
    // Without the join() that events' --kind has: the kinds go in one list, separated by commas.
    parsed.KindOption = app.add_option(
        "--on", asked.Kinds,
        "only for these kinds, separated by commas (as events --kind; default: all)");
    app.add_option("--exec", asked.Exec,
                   "the command, run by /bin/sh -c as written; the event comes on its standard "
                   "input (JSON) and in TOV_EVENT_* variables")
        ->required();
    app.add_option("--timeout", asked.Timeout,
                   "seconds a command may run before its process group is ended (default 30)");
    app.add_option("--queue", asked.Queue,
                   "commands that may wait for each kind; more are dropped (default 100)");
  }
  // Positional words are filled in the order they were added, so DIR comes after NAME: in "tov
  // user NAME DIR" the first word is the name.
  app.add_option("DIR", asked.Directory, "the BBS system directory (default: TARN, else here)");
}

// The message of a parse error on one line.
std::string OneLine(std::string text) {
  // CLI11 can spread a message over several lines; the breaks become spaces, and those left at the
  // end are dropped.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A parse error as the report's own usage line: CLI11's wording for a value
// that is no number, an option given twice and words not expected made plain.
std::string UsageOf(const CLI::ParseError& error, const std::string& report) {
  const std::string text = OneLine(error.what());
  // The caller catches the common base class, so the kind of error is found by its dynamic type.
  // The rewording relies on CLI11's message texts; one that does not fit the pattern falls through
  // to the end as it is.
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    // "Could not convert: --queue = 99999999999"
    const std::size_t colon = text.find(": "), equals = text.find(" = ");
    // The example becomes "--queue 99999999999: not a number, or out of range". Requiring equals >
    // colon keeps the length in substr from wrapping around.
    if (colon != std::string::npos && equals != std::string::npos && equals > colon)
      return text.substr(colon + 2, equals - colon - 2) + " " + text.substr(equals + 3) +
             ": not a number, or out of range";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) &&
      text.find("At Most 1 required") != std::string::npos) {
    // "--exec: At Most 1 required but received 2"
    const std::size_t colon = text.find(": ");
    // Keeps the option's name alone: "--exec: given more than once".
    if (colon != std::string::npos) return text.substr(0, colon) + ": given more than once";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) && report == "watch") {
    // "The following arguments were not expected: DIR --format" (the last first)
    const std::size_t colon = text.find(": ");
    std::string word, option, first;
    // Without a colon the scan starts at the end and finds nothing. As the last word given is
    // listed first, overwriting `option` and `first` leaves the earliest of each.
    for (std::size_t at = colon == std::string::npos ? text.size() : colon + 2; at < text.size();) {
      // find returns npos at the last word; the minimum turns that into the end of the text.
      const std::size_t space = std::min(text.find(' ', at), text.size());
      word = text.substr(at, space - at);
      if (!word.empty() && word[0] == '-') option = word;  // the earliest option given
      first = word;
      at = space + 1;
    }
    if (option == "--format" || option == "--cp437")
      return option + ": tov watch prints no report (its commands do)";
    // An option is named before a surplus word, since the word may only be the value of that
    // unknown option.
    if (!option.empty()) return option + ": no such option";
    // No option among them: the surplus words are further directories, and the earliest is named.
    if (!first.empty()) return first + ": one directory only";
  }
  return text;
}

}  // namespace

bool IsReportName(std::string_view word) {
  return FindReport(word) != nullptr;
}

bool IsReportCommand(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return false;
  // The screens take one directory: more words after a first one that is no
  // option can only be a report, its name mistyped.
  return IsReportName(argv[1]) || (argc > 2 && argv[1][0] != '-');
}

std::string ReportsUsage() {
  std::string text = "\nReports (printed on standard output, then tov ends):\n";
  // Built from the same table that FindReport searches, so a report added there is listed without
  // a change here.
  for (const ReportEntry& entry : Reports) {
    std::string line = std::string("  tov ") + entry.Name + " " + entry.Arguments;
    text += line + "\n      " + entry.Description + "\n";
  }
  text +=
      "Every report but watch and serve takes --format text|csv|json; each takes --help;\n"
      "text takes --cp437;\n"
      "callers, nodes, stats and history also take --format ansi (a bulletin with SAUCE).\n"
      "A directory named like a report is reached as ./NAME.\n";
  return text;
}

// Runs one report from its words to its status: find the entry, parse, check how the options go
// together, find the BBS, sign a bulletin, then run. Each step that fails returns its own status,
// and the report's function is not reached.
int RunReportCommand(int argc, char** argv, std::FILE* out, std::FILE* errors,
                     const platform::DateTime& today) {
  const ReportEntry* entry = argc > 1 ? FindReport(argv[1]) : nullptr;
  Output output;
  output.Stream = out;
  output.Errors = errors;
  output.Today = today;
  if (!entry) {
    if (argc < 2 || !argv[1]) return Usage(output, "no such report");
    return Usage(output, std::string("no report \"") + argv[1] + "\" (the closest is \"" +
                             ClosestReport(argv[1]).Name + "\")");
  }
  output.Report = entry->Name;
  CLI::App app(entry->Description, std::string("tov ") + entry->Name);
  Parsed parsed;
  AddOptions(app, entry->Name, parsed);
  try {
    // Shifted by one, so the report's name stands where the parser expects the program's name and
    // is not read as an argument.
    app.parse(argc - 1, argv + 1);
  } catch (const CLI::CallForHelp&) {
    // --help reaches us as an exception derived from ParseError, so its handler has to stand
    // before the general one, or help would be printed as a usage error.
    PutRecord(output, app.help());
    return Finish(output);
  } catch (const CLI::ParseError& error) {
    return Usage(output, UsageOf(error, entry->Name));
  }
  // The count tells an option given with empty text from one not given; only the first is an
  // error.
  if (parsed.KindOption && parsed.KindOption->count() > 0 && parsed.Asked.Kinds.empty())
    return Usage(output, parsed.KindOption->get_name() + ": an empty kind");
  // jsonl is JSON with Request's Lines set below, and ansi counts as text with output.Ansi set,
  // the flag a report's text branch tests to draw a bulletin instead.
  output.Kind = parsed.Format == "csv"                                ? Format::Csv
                : parsed.Format == "json" || parsed.Format == "jsonl" ? Format::Json
                                                                      : Format::Text;
  parsed.Asked.Lines = parsed.Format == "jsonl";
  // ansi passes this test because its Kind is Text; --cp437 changes nothing there, as a bulletin
  // is in PC bytes anyway.
  if (parsed.Cp437 && output.Kind != Format::Text) return Usage(output, "--cp437 is for text only");
  output.Ansi = parsed.Format == "ansi";
  output.Cp437 = parsed.Cp437 || output.Ansi;
  const SauceFields& sauce = parsed.Sauce;
  // Joining the three texts asks in one test whether any of them was given.
  if (!output.Ansi && !(sauce.Title + sauce.Author + sauce.Group).empty())
    return Usage(output, "--title, --author and --group are for --format ansi only");
  // Texts not given stay empty, which is how SignBulletin knows to fill the author and the group,
  // and PutBulletin the title.
  output.Sauce = {PcLabel(sauce.Title), PcLabel(sauce.Author), PcLabel(sauce.Group)};
  Request& request = parsed.Asked;
  request.ByName = parsed.CallerOption && parsed.CallerOption->count() > 0;
  // Typed keeps the words as entered, in UTF-8; Name is the same text in the PC's bytes.
  request.Typed = request.ByName ? parsed.Caller : parsed.Name;
  request.Name = PcText(request.Typed);
  if (request.Node < 1)
    return Usage(output, "node " + std::to_string(request.Node) + ": nodes count from 1");
  // serve skips the search below because it works from its list in Directories, not from the
  // single Directory.
  if (entry->Run == RunServe) return RunServe(output, request);
  const int found = FindSystem(output, request.Directory);
  if (found != Printed) return found;
  // Has to follow FindSystem, since the missing texts are read from the BBS's own configuration,
  // and to precede the report, whose box heading shows the group.
  if (output.Ansi)
    if (const int signed_ = SignBulletin(output); signed_ != Printed) return signed_;
  return entry->Run(output, request);
}

}  // namespace reports

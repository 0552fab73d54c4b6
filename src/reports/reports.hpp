// The command-line reports: what tov knows of a BBS as text, CSV or JSON on
// standard output, without a terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/events.hpp"
#include "reports/output.hpp"

namespace reports {

// True when the word names a report (the first word of the command line).
bool IsReportName(std::string_view word);

// True when the command line is for a report: its first word names one, or,
// being no option, is followed by more words (a report's name mistyped, which
// RunReportCommand answers with the closest name rather than starting the
// screens on a directory of that name).
bool IsReportCommand(int argc, char** argv);

// The reports' lines of tov --help.
std::string ReportsUsage();

// Runs the report named in argv[1] with the options after it; the exit status.
// today is the day two-digit years are read against.
int RunReportCommand(int argc, char** argv, std::FILE* out, std::FILE* errors,
                     const platform::DateTime& today);

// Where the events of a follower go instead of standard output (tov watch):
// only those the BBS writes once the files already there have been read.
struct EventSink {
  std::function<void()> Following;  // the files are read to their ends: following from here
  std::function<void(const bbs::Event&, std::string_view jsonLine)> Take;  // jsonLine: as jsonl
};

// What the command line asked for.
struct Request {
  std::string Directory;  // the system directory given (without one: TARN)
  int Node = 1;
  bool AllNodes = false;
  std::string Name;     // user, answers, visit --caller: PC text
  std::string Typed;    // the same name as typed (for the messages)
  bool ByName = false;  // visit: --caller was given
  int Row = 1;
  int Layout = 1;
  bool Summary = false;
  bool ShowPassword = false;
  std::string By = "day";  // stats: day, hour or node
  std::string Since;       // stats, events: YYYY-MM-DD, the first day (empty: from the start)
  std::string Until;       // stats: YYYY-MM-DD, the last day (empty: to the end)
  std::string Kinds;       // events: the kinds, separated by commas (empty: every kind)
  bool Follow = false;     // events: go on as the BBS writes
  bool Lines = false;      // events: --format jsonl
  const EventSink* Sink = nullptr;  // events: each new event goes there (watch)
  std::string Exec;                 // watch: the command, as typed
  double Timeout = 30;              // watch: seconds a command may run
  int Queue = 100;                  // watch: runs that may wait per kind
  // serve: where it listens, the file of its token, the BBSes it shows and its caps.
  std::string Listen = "127.0.0.1:8437";
  std::string TokenFile;
  std::vector<std::string> Directories;
  int MaxConnections = 1000;
  int MaxLive = 600;
};

// tov serve, when the program has the web server (main sets it; a program
// without it answers that it has none).
inline int (*ServeCommand)(Output& out, const Request& request) = nullptr;

// A name typed on the command line or in a URL (UTF-8) as the PC text the BBS's
// files hold (a control byte's glyph as that byte, as the reports show it); a
// byte that is not UTF-8 is taken as a PC byte as it is.
std::string PcText(const std::string& typed);

// Text typed for a bulletin's title, author or group as PC text: a character
// the PC has no byte for is written as "?", never as UTF-8 bytes in the file.
std::string PcLabel(const std::string& typed);

// The reports, each given an Output set up for its format; the exit status.
int CallersReport(Output& out, const Request& request);
int UserReport(Output& out, const Request& request);
int VisitReport(Output& out, const Request& request);
int AnswersReport(Output& out, const Request& request);
int ErrorsReport(Output& out, const Request& request);
int UpdateListReport(Output& out, const Request& request);
int NodesReport(Output& out, const Request& request);
int HistoryReport(Output& out, const Request& request);
int StatsReport(Output& out, const Request& request);
int EventsReport(Output& out, const Request& request);
int WatchReport(Output& out, const Request& request);

}  // namespace reports

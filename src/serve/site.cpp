// The site: each BBS's reports run as the command line runs them, their JSON
// kept until the files change, and the page's sections made from that JSON, so
// the page, the API and the reports can never tell different things.
#include "serve/site.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "bbs/state.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"
#include "serve/assets.hpp"

namespace serve {
namespace {

using nlohmann::json;
using reports::Request;

// Answers kept per BBS between two changes; beyond, the cache starts afresh.
constexpr std::size_t CacheEntries = 256;
// An answer larger than this (a whole day of events) is made again when asked,
// so the cache never holds more than a few pages' worth per entry.
constexpr std::size_t CachedBodyMost = 256 * 1024;
// The newest events of today the page shows.
constexpr std::size_t EventsShown = 200;
constexpr const char* JsonType = "application/json";
constexpr const char* HtmlType = "text/html; charset=utf-8";

// What one caught report left behind. Out holds a document only when Status is Printed; otherwise
// Err is where Message looks for the reason.
struct ReportRun {
  int Status = reports::Printed;
  std::string Out;
  std::string Err;
};

// The newest of today's events, one JSON object a line, and how many there were.
struct EventTail {
  int Status = reports::Printed;
  std::string Err;
  std::deque<std::string> Lines;
  // Goes on counting after old lines are dropped, so Count - Lines.size() is the place in the day
  // of the first line kept. NewEvents relies on that.
  std::uint64_t Count = 0;
};

// A report run on the BBS in the directory, its output caught.
ReportRun RunReport(int (*report)(reports::Output&, const Request&), const char* name,
                    Request request, const platform::DateTime& today) {
  ReportRun run;
  reports::Output out;
  out.Report = name;
  out.Kind = reports::Format::Json;
  out.Today = today;
  out.Captured = &run.Out;
  out.CapturedErrors = &run.Err;
  // The BBS is found anew for each run, since the boards take turns in one process. When it is not
  // found the report is not started, and the failure becomes the run's status.
  run.Status = reports::FindSystem(out, request.Directory);
  if (run.Status == reports::Printed) run.Status = report(out, request);
  if (run.Status != reports::Printed) run.Out.clear();  // a failed report's part is no document
  return run;
}

// Today's events as the report gives them in JSON Lines, of which only the
// count and the newest lines are kept: the day may hold any number of events,
// the server's memory only what the page shows. The report writes into a
// temporary file that is read back line by line; where none can be made, its
// output is caught whole and cut to its tail.
EventTail TodaysEvents(Request request, const platform::DateTime& today, std::size_t kept) {
  EventTail tail;
  request.Lines = true;
  reports::Output out;
  out.Report = "events";
  out.Kind = reports::Format::Json;
  out.Today = today;
  out.CapturedErrors = &tail.Err;
  std::string whole;
  std::FILE* file = std::tmpfile();
  if (file)
    out.Stream = file;
  else
    out.Captured = &whole;
  tail.Status = reports::FindSystem(out, request.Directory);
  if (tail.Status == reports::Printed) tail.Status = reports::EventsReport(out, request);
  std::string line;
  // Takes bytes in blocks of any size. A line cut by the end of a block waits in line until the
  // next block brings its newline; text after the last newline is neither kept nor counted.
  const auto take = [&](std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = bytes.find('\n', at);
      line.append(bytes.substr(at, end == std::string_view::npos ? end : end - at));
      if (end == std::string_view::npos) break;
      tail.Lines.push_back(std::move(line));
      line.clear();
      // With kept at 200, the 201st line pushes out the first, while Count still rises to 201.
      if (tail.Lines.size() > kept) tail.Lines.pop_front();
      ++tail.Count;
      at = end + 1;
    }
  };
  if (tail.Status == reports::Printed) {
    if (file) {
      // The report left the file's position at its end; without the rewind nothing would be read
      // back.
      std::rewind(file);
      char block[64 * 1024];
      std::size_t n;
      while ((n = std::fread(block, 1, sizeof block, file)) > 0) take(std::string_view(block, n));
    } else {
      take(whole);
    }
  }
  if (file) std::fclose(file);
  // A report that failed leaves an empty tail with its status and error text, so no half day is
  // taken for a whole one.
  if (tail.Status != reports::Printed) {
    tail.Lines.clear();
    tail.Count = 0;
  }
  return tail;
}

// Gives compact JSON on one line. Bytes that are not valid UTF-8 are replaced, where the library's
// default would throw, so odd bytes in a BBS's files cannot fail an answer.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The text is constant and shared, so a cached answer, and a message queued for many live clients,
// can point at one copy.
std::shared_ptr<const std::string> Shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

Answer Make(unsigned status, const char* type, std::string body) {
  Answer answer;
  answer.Status = status;
  answer.ContentType = type;
  answer.Body = Shared(std::move(body));
  return answer;
}

// The first line a failed report gave, without the program's and report's
// name, and without the pointer to the command line's help (no help for a URL).
std::string Message(const ReportRun& run) {
  // Only the first line counts. "tov events: no such node" becomes "no such node", as the first
  // space after "tov " comes no earlier than the colon. In "tov cannot read it: reason" a space
  // comes before the colon, so the line stays whole.
  std::string line = run.Err.substr(0, run.Err.find('\n'));
  const std::size_t colon = line.find(": ");
  // "tov: ..." or "tov REPORT: ..."
  if (colon != std::string::npos && line.rfind("tov", 0) == 0 &&
      (colon == 3 || (line[3] == ' ' && line.find(' ', 4) >= colon)))
    line.erase(0, colon + 2);
  // The hint is cut only when the line also ends in " --help", so a message that merely holds the
  // same words keeps its end.
  const std::size_t hint = line.rfind("; see tov ");
  if (hint != std::string::npos && line.size() >= 7 &&
      line.compare(line.size() - 7, 7, " --help") == 0)
    line.erase(hint);
  return line.empty() ? "the report gave nothing" : line;
}

Answer JsonError(unsigned status, const std::string& message) {
  return Make(status, JsonType, Dump(json{{"error", message}}) + "\n");
}

// A report's exit status becomes an HTTP status: nothing to report is 404, a usage error 400 and
// any other failure 500. A printed document goes out byte for byte as the report wrote it.
Answer JsonAnswer(const ReportRun& run) {
  if (run.Status == reports::Printed) return Make(200, JsonType, run.Out);
  const unsigned status = run.Status == reports::NothingToReport ? 404
                          : run.Status == reports::UsageError    ? 400
                                                                 : 500;
  return JsonError(status, Message(run));
}

// The form the reports' Since and Until are given in, and the one a board's day is compared in.
std::string IsoDay(const platform::DateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.Year, day.Month, day.Day);
  return text;
}

// A JSON value as the HTML of a table cell: a string without its quotes, null as an empty cell,
// anything else as its JSON, so 5 becomes "5". Strings and other values are both escaped here, so
// callers add the result as it is.
std::string Text(const json& value) {
  if (value.is_string()) return EscapeHtml(value.get<std::string>());
  if (value.is_null()) return "";
  return EscapeHtml(Dump(value));
}

// Replaces each {{key}} of the template by its part (parts are HTML already);
// the parts themselves are never looked into.
std::string Fill(std::string_view page, const std::map<std::string, std::string>& parts) {
  std::string filled;
  filled.reserve(page.size() * 2);
  for (std::size_t at = 0; at < page.size();) {
    const std::size_t open = page.find("{{", at);
    // When no "{{" is left, or one is never closed, the rest of the template is copied unchanged
    // and the loop ends.
    const std::size_t close = open == std::string_view::npos ? open : page.find("}}", open);
    if (close == std::string_view::npos) {
      filled.append(page.substr(at));
      break;
    }
    filled.append(page.substr(at, open - at));
    // A key with no part is dropped from the page along with its braces. The search goes on behind
    // the closing braces in the template, so a "{{" that came in with a caller's name is not
    // expanded.
    const auto part = parts.find(std::string(page.substr(open + 2, close - open - 2)));
    if (part != parts.end()) filled += part->second;
    at = close + 2;
  }
  return filled;
}

// BBSes count from 0 inside and from 1 in a URL: bbs 1 with '?' gives "?bbs=2". The first BBS
// gives nothing, since a request without the parameter means that one.
std::string BbsQuery(int bbs, char first) {
  return bbs == 0 ? "" : std::string(1, first) + "bbs=" + std::to_string(bbs + 1);
}

// Empty for a missing or empty name, as on a node with no caller. The name is used twice: encoded
// and then escaped inside the address, and only escaped as the text shown.
std::string UserLink(int bbs, const json& name) {
  if (!name.is_string() || name.get<std::string>().empty()) return "";
  const std::string text = name.get<std::string>();
  return "<a href=\"/user/" + EscapeHtml(EncodeUrlPart(text)) + BbsQuery(bbs, '?') + "\">" +
         EscapeHtml(text) + "</a>";
}

std::string Failed(const ReportRun& run) {
  return "<p class=\"none\">" + EscapeHtml(Message(run)) + "</p>";
}

// A failed run gives null, and output that is not JSON gives a discarded value, since exceptions
// are off. Neither is an object or an array, so the sections need only test the type to catch
// both.
json Parsed(const ReportRun& run) {
  if (run.Status != reports::Printed) return json();
  return json::parse(run.Out, nullptr, false);
}

// Each section function returns a whole piece of HTML, and a failed report becomes a paragraph
// with its reason, so one bad report leaves the rest of the page standing.
std::string NodesSection(int bbs, const ReportRun& run) {
  const json document = Parsed(run);
  if (!document.is_object() || !document["nodes"].is_array()) return Failed(run);
  std::string html =
      "<table><thead><tr><th>Node</th><th>State</th><th>Caller</th><th>Since</th><th>Speed</th>"
      "<th>Calls today</th></tr></thead><tbody>";
  for (const json& node : document["nodes"]) {
    // The state is also the row's class, so the style sheet can tell the rows apart.
    const std::string state = node.value("state", "unknown");
    html += "<tr class=\"" + EscapeHtml(state) + "\"><td>" + Text(node["node"]) + "</td><td>" +
            EscapeHtml(state) + "</td><td>" + UserLink(bbs, node["name"]) + "</td><td>" +
            Text(node["date_text"]) + " " + Text(node["time_text"]) + "</td><td>" +
            Text(node["speed_text"]) + "</td><td>" + Text(node["calls_today"]) + "</td></tr>";
  }
  return html + "</tbody></table>";
}

std::string CallersSection(int bbs, const ReportRun& run) {
  const json document = Parsed(run);
  if (!document.is_object() || !document["callers"].is_array()) return Failed(run);
  std::string html =
      "<table><thead><tr><th>Node</th><th>Caller</th><th>Date</th><th>On</th><th>Off</th>"
      "<th>Speed</th></tr></thead><tbody>";
  // A local caller has "local" in the speed column in place of the speed text.
  for (const json& caller : document["callers"])
    html += "<tr><td>" + Text(caller["node"]) + "</td><td class=\"name\">" +
            UserLink(bbs, caller["name"]) + "</td><td>" + Text(caller["date_text"]) + "</td><td>" +
            Text(caller["log_on_text"]) + "</td><td>" + Text(caller["log_off_text"]) + "</td><td>" +
            (caller.value("local", false) ? std::string("local") : Text(caller["speed_text"])) +
            "</td></tr>";
  return html + "</tbody></table>";
}

// Today's figures: the totals of the hours and a bar chart of calls per hour.
std::string TodaySection(const ReportRun& run) {
  const json periods = Parsed(run);
  if (!periods.is_array()) return Failed(run);
  static constexpr const char* Figures[][2] = {
      {"calls", "Calls"},           {"callers", "Callers"},
      {"new_users", "New users"},   {"messages_entered", "Messages"},
      {"downloads", "Downloads"},   {"uploads", "Uploads"},
      {"sysop_pages", "Pages"},     {"errors", "Errors"},
      {"minutes_online", "Minutes"}};
  std::uint64_t hours[24] = {};
  std::map<std::string, std::uint64_t> totals;
  for (const json& period : periods) {
    const std::string name = period.value("period", "");
    // The hour is read from the twelfth character on, behind a ten-character day and one
    // separator: a period ending in "14" there adds to hours[14]. A name too short gives -1 and
    // counts in the totals but in no bar.
    const int hour = name.size() >= 13 ? std::atoi(name.c_str() + 11) : -1;
    if (hour >= 0 && hour < 24) hours[hour] += period.value("calls", std::uint64_t{0});
    for (const auto& figure : Figures)
      // callers is a count of distinct names per hour; the day's is at most their sum
      totals[figure[0]] += period.value(figure[0], std::uint64_t{0});
  }
  std::string html = "<dl class=\"figures\">";
  for (const auto& figure : Figures)
    if (std::string(figure[0]) != "callers")
      html += "<div><dt>" + std::string(figure[1]) + "</dt><dd>" +
              std::to_string(totals[figure[0]]) + "</dd></div>";
  html += "</dl>";
  // At least 1, so a day without calls does not divide by zero below.
  const std::uint64_t most = std::max<std::uint64_t>(1, *std::max_element(hours, hours + 24));
  html +=
      "<svg class=\"hours\" viewBox=\"0 0 480 130\" role=\"img\" "
      "aria-label=\"Calls per hour today\">";
  for (int hour = 0; hour < 24; ++hour) {
    // Bars are scaled to the busiest hour, which is 100 high. With 8 calls in that hour, an hour
    // with 2 gets height 25 and starts at y 80, so all bars stand on the line at 105. As the
    // height is at most 100, the unsigned subtraction cannot wrap.
    const std::uint64_t height = hours[hour] * 100 / most;
    html += "<rect x=\"" + std::to_string(hour * 20 + 2) + "\" y=\"" +
            std::to_string(105 - height) + "\" width=\"16\" height=\"" + std::to_string(height) +
            "\"><title>" + std::to_string(hour) + ":00 " + std::to_string(hours[hour]) +
            " calls</title></rect>";
    // Only every third hour is labelled, from 0 to 21, to keep the numbers apart.
    if (hour % 3 == 0)
      html += "<text x=\"" + std::to_string(hour * 20 + 10) + "\" y=\"122\">" +
              std::to_string(hour) + "</text>";
  }
  return html + "</svg>";
}

std::string EventsSection(int bbs, const EventTail& tail) {
  if (tail.Status != reports::Printed) {
    // The tail is put into a ReportRun so that Failed can word its error like that of any other
    // report.
    ReportRun run;
    run.Status = tail.Status;
    run.Err = tail.Err;
    return Failed(run);
  }
  if (tail.Lines.empty()) return "<p class=\"none\">No events today.</p>";
  std::string html =
      "<table><thead><tr><th>Time</th><th>Node</th><th>Kind</th><th>Caller</th><th>Line</th>"
      "</tr></thead><tbody>";
  const std::size_t first = tail.Lines.size() > EventsShown ? tail.Lines.size() - EventsShown : 0;
  // Counts down from the newest line, so the latest event stands at the top. With 5 lines and
  // first 0, i runs from 4 to 0. A line that is not a JSON object is passed over.
  for (std::size_t i = tail.Lines.size(); i-- > first;) {
    const json e = json::parse(tail.Lines[i], nullptr, false);
    if (!e.is_object()) continue;
    html += "<tr><td>" + Text(e["time_text"]) + "</td><td>" + Text(e["node"]) + "</td><td>" +
            Text(e["kind"]) + "</td><td>" + UserLink(bbs, e["caller"]) +
            "</td><td class=\"line\">" + Text(e["line"]) + "</td></tr>";
  }
  return html + "</tbody></table>";
}

// The row's number is the place in the vector plus one, so the runs must come in node order from
// node 1 with none left out. A node whose report failed keeps its row and shows the reason across
// the other columns.
std::string ErrorsSection(const std::vector<ReportRun>& runs) {
  std::string html =
      "<table><thead><tr><th>Node</th><th>Errors</th><th>First</th><th>Last</th></tr></thead>"
      "<tbody>";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const json document = Parsed(runs[i]);
    html += "<tr><td>" + std::to_string(i + 1) + "</td>";
    if (!document.is_object() || !document["summary"].is_object()) {
      html += "<td colspan=\"3\">" + EscapeHtml(Message(runs[i])) + "</td></tr>";
      continue;
    }
    const json& summary = document["summary"];
    html += "<td>" + Text(summary["errors"]) + "</td><td>" + Text(summary["first_date_text"]) +
            "</td><td>" + Text(summary["last_date_text"]) + "</td></tr>";
  }
  return html + "</tbody></table>";
}

// The files whose stamps tell a change, and the directories that hold them.
struct Files {
  std::vector<std::string> Names;
  std::vector<std::string> Directories;
  // Counts the nodes listed, those that cannot be opened included, as the errors section has a row
  // for each.
  int Nodes = 0;
};

Files FilesOf(const std::string& directory) {
  Files files;
  std::string ignored;
  reports::Output out;
  out.Captured = &ignored;
  out.CapturedErrors = &ignored;
  // The error text is thrown away: a BBS that cannot be found simply has no files, and the reports
  // run on it give the reason. The system directory is read only after this call has found it.
  if (reports::FindSystem(out, directory) != reports::Printed) return files;
  files.Directories.push_back(bbs::SystemDirectory);
  for (const char* name : {"TOV.CFG", "USERS.BBS", "SUSERS.BBS", "NEWUSER.ASW"})
    files.Names.push_back(bbs::SystemFile(name));
  bbs::FileFailure failure;
  for (int node : reports::NodeNumbers(failure)) {
    ++files.Nodes;
    if (reports::OpenNode(out, node, true) != reports::Printed) continue;
    // Nodes may share a directory, and it is listed once.
    if (std::find(files.Directories.begin(), files.Directories.end(), bbs::NodeDirectory) ==
        files.Directories.end())
      files.Directories.push_back(bbs::NodeDirectory);
    for (const char* name : {"SLCALLER.BBS", "SYSTEM.LOG", "ERRORS.LOG", "CONFIG.BBS"})
      files.Names.push_back(bbs::NodeFile(name));
  }
  return files;
}

// One stamp for each name in the same order, so two readings can be compared as whole vectors.
std::vector<platform::FileStamp> StampsOf(const Files& files) {
  std::vector<platform::FileStamp> stamps;
  for (const std::string& name : files.Names) stamps.push_back(platform::StampOf(name));
  return stamps;
}

// The events of the new tail that the old one did not have. The day's events
// are known by their place in the day: where the two tails overlap they must
// agree (a log cut or rewritten differs), and what follows the last agreeing
// place is new; events that fell out of the tail unseen are not sent again.
std::vector<std::string> NewEvents(const std::deque<std::string>& before, std::uint64_t countBefore,
                                   const EventTail& now) {
  // Places in the day of the first line each tail holds. With 200 lines kept, 250 events before
  // and 253 now, the old tail starts at 50 and the new one at 53.
  const std::uint64_t oldStart = countBefore - before.size();
  const std::uint64_t newStart = now.Count - now.Lines.size();
  const std::uint64_t end = std::min(countBefore, now.Count);
  // Starts where both tails have lines, at 53 in that example, and walks on while they agree. If
  // they agree up to 250, the lines at 250, 251 and 252 are new; if they differ at 100, all from
  // 100 on are taken as new.
  std::uint64_t at = std::max(oldStart, newStart);
  while (at < end && before[at - oldStart] == now.Lines[at - newStart]) ++at;
  std::vector<std::string> lines;
  for (std::uint64_t i = std::max(at, newStart); i < now.Count; ++i)
    lines.push_back(now.Lines[i - newStart]);
  return lines;
}

// The bbs parameter is let through on every route, since Respond has used it by then. Any other
// key must be named, so a misspelt parameter is refused rather than passed over.
bool AllowedKeys(const Target& target, std::initializer_list<const char*> keys) {
  for (const auto& entry : target.Query) {
    const std::string& key = entry.first;
    if (key != "bbs" &&
        std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
      return false;
  }
  return true;
}

// The length limit is what lets callers use std::stoi on the text without fear of a throw: it is
// not empty, holds digits only and stays short.
bool Digits(const std::string& text, std::size_t most) {
  return !text.empty() && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the shape alone: 2024-13-45 passes here and is left to the report.
bool Day(const std::string& text) {
  return text.size() == 10 && Digits(text.substr(0, 4), 4) && text[4] == '-' &&
         Digits(text.substr(5, 2), 2) && text[7] == '-' && Digits(text.substr(8, 2), 2);
}

// The route and then every parameter, each on a line of its own, so the same report asked with
// another node or day has its own entry. Without parameters the key is the route itself.
std::string CacheKey(const std::string& route, const Target& target) {
  std::string key = route;
  for (const auto& [name, value] : target.Query) key += "\n" + name + "=" + value;
  return key;
}

}  // namespace

// Gives the server the same error document for targets it refuses before Respond is reached.
Answer ApiError(unsigned status, const std::string& message) {
  return JsonError(status, message);
}

Site::Site(std::vector<std::string> directories, std::string token, Clock clock)
    : Token(std::move(token)), Today(clock) {
  for (std::string& directory : directories) {
    Board board;
    board.Directory = std::move(directory);
    Boards.push_back(std::move(board));
  }
  // Every board is in place before the first look, because Reread tells a board's index from its
  // address in Boards. The look fills all sections and page messages; its result is dropped, as no
  // client is connected yet.
  Look();
}

std::vector<std::string> Site::WatchedDirectories() {
  std::vector<std::string> directories;
  for (const Board& board : Boards)
    for (const std::string& directory : FilesOf(board.Directory).Directories)
      directories.push_back(directory);
  return directories;
}

// Brings one board up to date and returns false when nothing changed. All that is kept for the
// board, from the cache to the event tail, is renewed together here, so answers made between two
// changes come from the same state of the files.
bool Site::Reread(Board& board, bool& eventsChanged, std::vector<std::string>& newEvents) {
  // One reading of the clock serves the whole pass, so the sections cannot fall on different days
  // when midnight comes between two reports.
  const platform::DateTime today = Today();
  const std::string day = IsoDay(today);
  const Files files = FilesOf(board.Directory);
  // Stamps are taken before the reports read the files. A write that lands while they run leaves a
  // stamp that differs at the next look, so it is picked up then; stamps taken afterwards would
  // hide it.
  std::vector<platform::FileStamp> stamps = StampsOf(files);
  // A new day counts as a change even with untouched files, because the figures and events of
  // today start over.
  if (board.Read && stamps == board.Stamps && day == board.Day) return false;
  board.Stamps = std::move(stamps);
  board.Day = day;
  board.Read = true;
  // Everything cached was made from the old files or for the old day, so none of it may be served
  // any longer.
  board.Cache.clear();
  const int bbs = static_cast<int>(&board - Boards.data());

  Request request;
  request.Directory = board.Directory;
  const ReportRun nodes = RunReport(reports::NodesReport, "nodes", request, today);
  request.AllNodes = true;
  const ReportRun callers = RunReport(reports::CallersReport, "callers", request, today);
  // The copies keep the directory and AllNodes from request while By, Since and Until stay out of
  // the other reports.
  Request hours = request;
  hours.By = "hour";
  hours.Since = hours.Until = day;
  const ReportRun stats = RunReport(reports::StatsReport, "stats", hours, today);
  Request events = request;
  events.Since = day;
  const EventTail todays = TodaysEvents(events, today, EventsShown);
  std::vector<ReportRun> errors;
  // A fresh request rather than a copy, so that AllNodes is not set: each run here is for the
  // single node in Node.
  Request summary;
  summary.Directory = board.Directory;
  summary.Summary = true;
  for (int node = 1; node <= files.Nodes; ++node) {
    summary.Node = node;
    errors.push_back(RunReport(reports::ErrorsReport, "errors", summary, today));
  }
  // Two documents the API also serves are kept under the keys CacheKey makes for those routes
  // without parameters, so such a request need not run the report again.
  board.Cache["/api/nodes"] = JsonAnswer(nodes);
  board.Cache["/api/callers"] = JsonAnswer(callers);

  board.Sections = {{"nodes", NodesSection(bbs, nodes)},
                    {"callers", CallersSection(bbs, callers)},
                    {"today", TodaySection(stats)},
                    {"events", EventsSection(bbs, todays)},
                    {"errors", ErrorsSection(errors)}};
  // All sections go out as one JSON object from id to HTML. Dump escapes line breaks inside the
  // strings, so the object stays on the single data line an event stream needs; a raw line break
  // would cut the message.
  json sections = json::object();
  for (const auto& [id, html] : board.Sections) sections[id] = html;
  board.PageMessage = Shared("event: page\ndata: " + Dump(sections) + "\n\n");

  // Must come before the old tail is replaced below. On the first read the old tail is empty, so
  // every line kept counts as new; Look does not send those.
  newEvents = NewEvents(board.EventLines, board.EventCount, todays);
  eventsChanged = !newEvents.empty();
  board.EventLines = todays.Lines;
  board.EventCount = todays.Count;
  return true;
}

// Called on a timer and after a change in the watched directories. It returns one Broadcast for
// each board that changed, and an empty vector when there is nothing to send.
std::vector<Broadcast> Site::Look() {
  std::vector<Broadcast> sent;
  for (Board& board : Boards) {
    const bool first = !board.Read;
    bool eventsChanged = false;
    std::vector<std::string> newEvents;
    // Reread stands first in the condition so that it runs for every board. A board's first read
    // only fills it and is not announced.
    if (!Reread(board, eventsChanged, newEvents) || first) continue;
    Broadcast broadcast;
    broadcast.Bbs = static_cast<int>(&board - Boards.data());
    broadcast.Page = board.PageMessage;
    // Events stays null when only the page changed, and a session passes over a null message.
    if (eventsChanged) {
      std::string messages;
      // Each event ends in a blank line of its own, so clients see separate events although all
      // are sent as one string.
      for (const std::string& line : newEvents) messages += "data: " + line + "\n\n";
      broadcast.Events = Shared(std::move(messages));
    }
    sent.push_back(std::move(broadcast));
  }
  return sent;
}

std::size_t Site::EventsKept(int bbs) const {
  return Boards[static_cast<std::size_t>(bbs)].EventLines.size();
}

// The full set of sections as last read. A new live page gets it at once, so it is current even if
// files changed between loading the page and connecting. The index is not checked: it must be one
// Respond accepted.
std::shared_ptr<const std::string> Site::PageMessage(int bbs) {
  return Boards[static_cast<std::size_t>(bbs)].PageMessage;
}

// The order of the routes matters: the health check, static files, icon and login form come before
// the token check, since the login page needs them while nobody is logged in. What follows that
// check may show the BBS. HEAD arrives here as GET, and the server leaves out the body.
Answer Site::Respond(std::string_view method, const Target& target, bool authorized,
                     std::string_view body, std::string_view contentType) {
  const std::string& path = target.Path;
  if (method == "POST") {
    if (path == "/login") return Login(body, contentType);
    Answer refused = Make(405, "text/plain; charset=utf-8", "Only GET and HEAD here.\n");
    refused.Headers.push_back({"Allow", "GET, HEAD"});
    return refused;
  }
  if (path == "/healthz") return Make(200, JsonType, "{\"status\":\"ok\"}\n");
  if (path.rfind("/static/", 0) == 0) {
    // Only the page's own files, by name; the templates are not among them.
    static constexpr const char* Types[][2] = {{".css", "text/css; charset=utf-8"},
                                               {".js", "text/javascript; charset=utf-8"},
                                               {".svg", "image/svg+xml"}};
    const std::string name = path.substr(8);
    // The ending picks the content type, and a name that is only an ending is refused. Asset gives
    // an empty string for names it does not know, so those fall through to the 404.
    for (const auto& type : Types)
      if (name.size() > std::strlen(type[0]) &&
          name.compare(name.size() - std::strlen(type[0]), std::string::npos, type[0]) == 0 &&
          !Asset(name).empty())
        return Make(200, type[1], Asset(name));
    return Make(404, "text/plain; charset=utf-8", "Not found.\n");
  }
  if (path == "/favicon.ico") return Make(200, "image/svg+xml", Asset("icon.svg"));
  if (path == "/login") return Make(200, HtmlType, Fill(Asset("login.html"), {{"message", ""}}));
  int bbs = 0;
  if (const auto given = target.Query.find("bbs"); given != target.Query.end()) {
    // Digits runs first, so std::stoi sees one to four digits only. With two BBSes, 1 and 2 pass
    // and become index 0 and 1; 0 and 3 are answered 404.
    if (!Digits(given->second, 4) || std::stoi(given->second) < 1 ||
        std::stoi(given->second) > BbsCount())
      return path.rfind("/api/", 0) == 0 ? JsonError(404, "no such BBS")
                                         : Make(404, "text/plain; charset=utf-8", "No such BBS.\n");
    bbs = std::stoi(given->second) - 1;
  }
  // The live stream of the page is read by a script, so it gets its errors as JSON like the API.
  const bool api = path.rfind("/api/", 0) == 0 || path == "/live";
  if (!authorized) {
    // The form is sent in place of the page asked for, so a visitor can log in from any address;
    // scripts get JSON and the header naming the Bearer scheme instead.
    if (!api) return Make(401, HtmlType, Fill(Asset("login.html"), {{"message", ""}}));
    Answer refused = JsonError(401, "a token is needed");
    refused.Headers.push_back({"WWW-Authenticate", "Bearer realm=\"tov\""});
    return refused;
  }
  if (path == "/") {
    if (!AllowedKeys(target, {}))
      return Make(400, "text/plain; charset=utf-8", "Unknown parameter.\n");
    return Page(bbs, authorized);
  }
  if (target.Segments.size() == 2 && target.Segments[0] == "user" && !target.Segments[1].empty()) {
    if (!AllowedKeys(target, {}))
      return Make(400, "text/plain; charset=utf-8", "Unknown parameter.\n");
    return UserPage(bbs, target.Segments[1]);
  }
  if (path == "/live") {
    if (!AllowedKeys(target, {})) return JsonError(400, "unknown parameter");
    Answer live;
    // No body is made: a Live other than None tells the server to turn the connection into a
    // stream and to follow this BBS.
    live.Live = LiveKind::Page;
    live.Bbs = bbs;
    return live;
  }
  // Of the paths counted as API, /live has returned above, so this one begins with "/api/" and the
  // five characters can be cut off.
  if (api) return Api(bbs, path.substr(5), target);
  return Make(404, "text/plain; charset=utf-8", "Not found.\n");
}

Answer Site::Login(std::string_view body, std::string_view contentType) {
  // Compares the 33 characters of the type's name only, so a charset parameter behind it does no
  // harm.
  if (contentType.substr(0, 33) != "application/x-www-form-urlencoded")
    return Make(415, "text/plain; charset=utf-8", "The login form sends a form.\n");
  std::string given;
  std::size_t start = 0;
  // Walks the pairs between the '&' signs. The last pair ends at the body's size, which puts start
  // one past it and ends the loop; an empty body gives one empty pair. If token comes twice the
  // last one that decodes counts, and with none given stays empty.
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view pair = body.substr(start, end - start);
    if (pair.rfind("token=", 0) == 0)
      if (std::optional<std::string> value = DecodeUrlPart(pair.substr(6), true)) given = *value;
    start = end + 1;
  }
  // A server without a token takes any login and just sends the browser home, with no cookie set.
  if (!Token.empty() && !SameToken(given, Token))
    return Make(
        401, HtmlType,
        Fill(Asset("login.html"), {{"message", "<p class=\"wrong\">That is not the token.</p>"}}));
  // 303 makes the browser fetch the front page with GET, so a reload does not send the form again.
  Answer answer = Make(303, "text/plain; charset=utf-8", "");
  answer.Headers.push_back({"Location", "/"});
  if (!Token.empty())
    answer.Headers.push_back(
        {"Set-Cookie",
         "tov_token=" + Token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000"});
  return answer;
}

Answer Site::Page(int bbs, bool) {
  Board& board = Boards[static_cast<std::size_t>(bbs)];
  if (const auto kept = board.Cache.find("/"); kept != board.Cache.end()) return kept->second;
  // A copy, because the parts added below belong to the whole page only and must not get into the
  // sections sent to live clients.
  std::map<std::string, std::string> parts = board.Sections;
  parts["directory"] = EscapeHtml(board.Directory);
  parts["live"] = EscapeHtml("/live" + BbsQuery(bbs, '?'));
  parts["day"] = EscapeHtml(board.Day);
  std::string others;
  // With a single BBS there is nothing to choose, and the place in the template stays empty.
  if (BbsCount() > 1) {
    others = "<nav>";
    for (int i = 0; i < BbsCount(); ++i)
      others += "<a href=\"/?bbs=" + std::to_string(i + 1) + "\"" +
                (i == bbs ? " aria-current=\"page\"" : "") + ">" +
                EscapeHtml(Boards[static_cast<std::size_t>(i)].Directory) + "</a> ";
    others += "</nav>";
  }
  parts["boards"] = others;
  Answer page = Make(200, HtmlType, Fill(Asset("page.html"), parts));
  // With 256 entries held, the page is still made and sent but not kept, until the next change
  // empties the cache.
  if (board.Cache.size() < CacheEntries) board.Cache["/"] = page;
  return page;
}

Answer Site::UserPage(int bbs, const std::string& name) {
  Board& board = Boards[static_cast<std::size_t>(bbs)];
  // Page, UserPage and Api share one cache per board; the path at the start of each key keeps
  // their entries apart.
  const std::string key = "/user/" + name;
  if (const auto kept = board.Cache.find(key); kept != board.Cache.end()) return kept->second;
  const platform::DateTime today = Today();
  Request request;
  request.Directory = board.Directory;
  request.Typed = name;
  request.Name = reports::PcText(name);
  const ReportRun user = RunReport(reports::UserReport, "user", request, today);
  // Set only now, so the user report runs without it while the history covers every node.
  request.AllNodes = true;
  const ReportRun history = RunReport(reports::HistoryReport, "history", request, today);
  std::string record;
  const json fields = Parsed(user);
  if (fields.is_object()) {
    record = "<table class=\"record\"><tbody>";
    for (const auto& [field, value] : fields.items()) {
      if (field == "password") continue;  // never shown, whatever a report might give
      // A field that is itself an object is taken as a set of flags, and only the names of those
      // that are true are shown.
      if (value.is_object()) {
        std::string set;
        for (const auto& [flag, on] : value.items())
          if (on.is_boolean() && on.get<bool>()) set += EscapeHtml(flag) + " ";
        record += "<tr><th>" + EscapeHtml(field) + "</th><td>" + set + "</td></tr>";
      } else {
        record += "<tr><th>" + EscapeHtml(field) + "</th><td>" + Text(value) + "</td></tr>";
      }
    }
    record += "</tbody></table>";
  } else {
    record = Failed(user);
  }
  std::string visits;
  const json document = Parsed(history);
  if (document.is_object() && document["visits"].is_array()) {
    visits =
        "<table><thead><tr><th>Node</th><th>Date</th><th>On</th><th>Off</th><th>Speed</th>"
        "<th>Messages</th><th>Downloads</th><th>Uploads</th><th>Pages</th></tr></thead><tbody>";
    for (const json& visit : document["visits"]) {
      const json& counts = visit["counts"];
      visits += "<tr><td>" + Text(visit["node"]) + "</td><td>" + Text(visit["date_text"]) +
                "</td><td>" + Text(visit["log_on_text"]) + "</td><td>" +
                Text(visit["log_off_text"]) + "</td><td>" + Text(visit["speed_text"]) +
                "</td><td>" + Text(counts["messages_entered"]) + "</td><td>" +
                Text(counts["downloads"]) + "</td><td>" + Text(counts["uploads"]) + "</td><td>" +
                Text(counts["sysop_pages"]) + "</td></tr>";
    }
    visits += "</tbody></table>";
  } else {
    visits = Failed(history);
  }
  // The record decides the status: without one the page is a 404 that still shows the reason, and
  // a failed history alone leaves it at 200.
  const unsigned status = fields.is_object() ? 200 : 404;
  Answer page = Make(status, HtmlType,
                     Fill(Asset("user.html"), {{"name", EscapeHtml(name)},
                                               {"home", "/" + BbsQuery(bbs, '?')},
                                               {"record", record},
                                               {"history", visits}}));
  if (board.Cache.size() < CacheEntries) board.Cache[key] = page;
  return page;
}

Answer Site::Api(int bbs, const std::string& route, const Target& target) {
  Board& board = Boards[static_cast<std::size_t>(bbs)];
  // Answered before the cache is looked at, as a stream is no document to keep.
  if (route == "events/stream") {
    if (!AllowedKeys(target, {})) return JsonError(400, "unknown parameter");
    Answer live;
    live.Live = LiveKind::Events;
    live.Bbs = bbs;
    return live;
  }
  const std::string key = CacheKey("/api/" + route, target);
  // An entry is stored only after its parameters passed the checks below, so a hit can skip them.
  if (const auto kept = board.Cache.find(key); kept != board.Cache.end()) return kept->second;
  Request request;
  request.Directory = board.Directory;
  request.AllNodes = true;
  // Points into the target's own query, or is null when the parameter was not given; nothing is
  // copied.
  const auto given = [&](const char* name) -> const std::string* {
    const auto found = target.Query.find(name);
    return found == target.Query.end() ? nullptr : &found->second;
  };
  if (const std::string* node = given("node")) {
    // One to three digits, so 1 to 999. A node given here also turns AllNodes off, which otherwise
    // stands for every route.
    if (!Digits(*node, 3) || std::stoi(*node) < 1) return JsonError(400, "node: a number from 1");
    request.Node = std::stoi(*node);
    request.AllNodes = false;
  }
  for (const char* day : {"since", "until"})
    if (const std::string* value = given(day); value && !Day(*value))
      return JsonError(400, std::string(day) + ": a day as YYYY-MM-DD");
  if (const std::string* value = given("since")) request.Since = *value;
  if (const std::string* value = given("until")) request.Until = *value;
  const platform::DateTime today = Today();
  ReportRun run;
  if (route == "nodes" && AllowedKeys(target, {})) {
    run = RunReport(reports::NodesReport, "nodes", request, today);
  } else if (route == "callers" && AllowedKeys(target, {"node"})) {
    run = RunReport(reports::CallersReport, "callers", request, today);
  } else if (route == "stats" && AllowedKeys(target, {"node", "by", "since", "until"})) {
    if (const std::string* by = given("by")) {
      if (*by != "day" && *by != "hour" && *by != "node")
        return JsonError(400, "by: day, hour or node");
      request.By = *by;
    }
    run = RunReport(reports::StatsReport, "stats", request, today);
  } else if (route == "events" && AllowedKeys(target, {"node", "since", "kind"})) {
    if (const std::string* kinds = given("kind")) request.Kinds = *kinds;
    run = RunReport(reports::EventsReport, "events", request, today);
  } else if ((route.rfind("history/", 0) == 0 && AllowedKeys(target, {"node"})) ||
             (route.rfind("user/", 0) == 0 && AllowedKeys(target, {}))) {
    // One of the two prefixes has matched by now, so the first letter is enough to tell them
    // apart.
    const bool history = route[0] == 'h';
    // The three segments are api, the report and the name; an empty name or a further segment is
    // no route.
    if (target.Segments.size() != 3 || target.Segments[2].empty())
      return JsonError(404, "no such route");
    request.Typed = target.Segments[2];
    request.Name = reports::PcText(request.Typed);
    run = history ? RunReport(reports::HistoryReport, "history", request, today)
                  : RunReport(reports::UserReport, "user", request, today);
  } else if (route == "nodes" || route == "callers" || route == "stats" || route == "events" ||
             route.rfind("history/", 0) == 0 || route.rfind("user/", 0) == 0) {
    // Reached when the route is known but its AllowedKeys test failed, so /api/nodes?node=2 ends
    // here with 400, while an unknown route gets 404.
    return JsonError(400, "unknown parameter");
  } else {
    return JsonError(404, "no such route");
  }
  Answer answer = JsonAnswer(run);
  // Failed reports are kept like good ones, so a repeated request for an unknown user does not run
  // the report again before the files change. A body over the limit is sent but not kept.
  if (board.Cache.size() < CacheEntries && answer.Body->size() <= CachedBodyMost)
    board.Cache[key] = answer;
  return answer;
}

}  // namespace serve

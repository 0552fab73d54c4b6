// tov watch: follows the BBS as tov events --follow does and runs the sysop's
// command for each event it writes from then on, the event on the command's
// standard input (its JSON Lines object) and in its environment. The BBS's
// data never becomes part of a command line: the command is run as typed.
#include <cmath>
#include <mutex>

#include "platform/commands.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

// The event's variables: PC text as UTF-8, each control byte as the glyph the
// PC shows for it, so no variable holds a control.
std::vector<std::pair<std::string, std::string>> EventVariables(const bbs::Event& e) {
  return {{"TOV_EVENT_KIND", bbs::KindName(e.Kind)},
          {"TOV_EVENT_NODE", std::to_string(e.Node)},
          {"TOV_EVENT_NAME", Utf8(e.Caller)},
          {"TOV_EVENT_DATE", e.Date},
          {"TOV_EVENT_TIME", e.Time},
          {"TOV_EVENT_DATE_TEXT", Utf8(e.DateText)},
          {"TOV_EVENT_TIME_TEXT", Utf8(e.TimeText)},
          {"TOV_EVENT_LINE", Utf8(e.Line)},
          {"TOV_EVENT_SPEED", Utf8(e.Speed)},
          {"TOV_EVENT_FILE", Utf8(e.FileName)},
          {"TOV_EVENT_SIZE", Utf8(e.FileSize)},
          {"TOV_EVENT_MESSAGE", Utf8(e.Message)},
          {"TOV_EVENT_MODULE", Utf8(e.Module)}};
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The line for a command that did not end well.
std::string EndLine(const platform::CommandEnd& end, double timeout) {
  const std::string kind = bbs::KindName(static_cast<bbs::EventKind>(end.Lane));
  std::string line = "tov watch: " + kind + ": the command ";
  if (!end.Started) return line + "could not be started: " + end.Reason;
  if (end.TimedOut) return line + "ran past " + Seconds(timeout) + ": its process group was ended";
  if (end.Signal != 0) return line + "was ended by signal " + std::to_string(end.Signal);
  return line + "failed with exit status " + std::to_string(end.ExitCode);
}

// Lines on standard error come from the lanes' threads and the follower's.
struct ErrorLines {
  Output& Out;
  std::mutex Lock;
  void Say(const std::string& line) {
    std::lock_guard<std::mutex> hold(Lock);
    ErrorLine(Out, line);
  }
};

// The kinds --on names, each known; the first one that is not, else empty.
std::string UnknownKind(const std::string& kinds) {
  if (kinds.empty()) return {};
  for (std::size_t at = 0;;) {
    const std::size_t comma = kinds.find(',', at);
    const std::string name = kinds.substr(at, comma == std::string::npos ? comma : comma - at);
    bbs::EventKind kind{};
    if (!bbs::KindOfName(name, kind)) return name.empty() ? "(an empty one)" : name;
    if (comma == std::string::npos) return {};
    at = comma + 1;
  }
}

}  // namespace

int WatchReport(Output& out, const Request& request) {
  if (request.Exec.empty()) return Usage(out, "--exec takes the command to run");
  if (!(request.Timeout > 0) || request.Timeout > 86400)
    return Usage(out, "--timeout takes seconds above 0, up to a day");
  if (request.Queue < 1) return Usage(out, "--queue takes a number above 0");
  if (const std::string unknown = UnknownKind(request.Kinds); !unknown.empty())
    return Usage(out, "--on: no such kind: " + Utf8(unknown));
  // The commands write to tov's standard output; tov watch writes nothing
  // there, so a closed one is no reason to stop.
  platform::OpenClosedStandardOutput();
  ErrorLines errors{out, {}};
  const auto timeout = std::chrono::milliseconds(std::llround(request.Timeout * 1000));
  platform::CommandLanes lanes(
      request.Exec, bbs::EventKindCount, static_cast<std::size_t>(request.Queue), timeout,
      [&](const platform::CommandEnd& end) { errors.Say(EndLine(end, request.Timeout)); });
  std::uint64_t dropped[bbs::EventKindCount] = {};
  EventSink sink;
  sink.Following = [&] { errors.Say("tov watch: watching; the command runs for each new event"); };
  sink.Take = [&](const bbs::Event& e, std::string_view json) {
    const auto lane = static_cast<std::size_t>(e.Kind);
    platform::CommandRun run{std::string(json) + "\n", EventVariables(e)};
    if (lanes.Queue(lane, std::move(run))) return;
    errors.Say("tov watch: " + std::string(bbs::KindName(e.Kind)) + ": " +
               std::to_string(request.Queue) + " commands wait already: event dropped (" +
               std::to_string(++dropped[lane]) + " dropped)");
  };
  Request follow = request;
  follow.Follow = true;
  follow.Sink = &sink;
  const int status = EventsReport(out, follow);
  errors.Say("tov watch: stopping; a command still running is waited for");
  if (const std::size_t unrun = lanes.Finish(); unrun > 0)
    errors.Say("tov watch: stopped: " + std::to_string(unrun) + " waiting command" +
               (unrun == 1 ? " was" : "s were") + " not run");
  return status;
}

}  // namespace reports

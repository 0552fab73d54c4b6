// tov visit: a caller's visit in the node's SYSTEM.LOG, searched as the viewer
// searches it (the file streamed once), with the viewer's six counts.
#include "bbs/state.hpp"
#include "bbs/system_log.hpp"
#include "reports/activity.hpp"
#include "reports/caller_rows.hpp"
#include "reports/line_stream.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* LogFile = "SYSTEM.LOG";
constexpr std::size_t LineMaxLength = 255;  // as the viewer stores the lines

// The row asked for: row R of the list, or the newest call of the name.
int ChooseRow(Output& out, const Request& request, const std::vector<CallerRow>& rows,
              CallerRow& chosen) {
  // ByName takes precedence: request.Row is not looked at when a name was given.
  if (request.ByName) {
    // As the user report: the screens find nobody for a caller without a name.
    if (request.Name.empty())
      return Nothing(out,
                     "no call without a name on the list of node " + std::to_string(request.Node));
    // The first exact match ends the search, so the result is the newest call only while rows runs
    // from newest to oldest. The typed form of the name serves only the message below.
    for (const CallerRow& row : rows)
      if (row.Caller.Name == request.Name) {
        chosen = row;
        return Printed;
      }
    return Nothing(out, "no call of " + request.Typed + " on the list of node " +
                            std::to_string(request.Node));
  }
  if (rows.empty())
    return Nothing(out, "no callers on node " + std::to_string(request.Node) + ": " +
                            WherePath(bbs::NodeFile("SLCALLER.BBS")));
  // The check comes before the cast and the subtraction, so the index stays in range: with 3 rows,
  // 0 and 4 are refused and 3 reads rows[2]. The empty list is answered above, so this message
  // never offers rows 1 to 0.
  if (request.Row < 1 || request.Row > static_cast<int>(rows.size()))
    return Usage(out, "--row " + std::to_string(request.Row) + ": the list of node " +
                          std::to_string(request.Node) + " has rows 1 to " +
                          std::to_string(rows.size()));
  chosen = rows[static_cast<std::size_t>(request.Row - 1)];
  return Printed;
}

std::string CountsText(const bbs::VisitCounts& c) {
  return "Messages " + std::to_string(c.MessagesEntered) + " (del " +
         std::to_string(c.MessagesDeleted) + ") --- Downloads " + std::to_string(c.Downloads) +
         " --- Uploads " + std::to_string(c.Uploads) + " (pvt " + std::to_string(c.PrivateUploads) +
         ") --- Pages " + std::to_string(c.SysopPages);
}

}  // namespace

// Finds the caller's row first, then looks for its visit in the log and streams the block while it
// is counted. Each early step runs only if the one before returned Printed; the first other status
// is returned as it is, before the log is opened.
int VisitReport(Output& out, const Request& request) {
  int status = OpenNode(out, request.Node);
  std::vector<CallerRow> rows;
  if (status == Printed) status = LoadCallerRows(out, request.Node, false, rows);
  CallerRow chosen;
  if (status == Printed) status = ChooseRow(out, request, rows, chosen);
  if (status != Printed) return status;
  const bbs::CallerRecord& caller = chosen.Caller;

  const std::string file = bbs::NodeFile(LogFile);
  if (!CheckFile(file).Found) return NotFound(out, LogFile, file);
  bbs::TextReader reader;
  if (!bbs::OpenText(reader, file)) return Fail(out, reader.Failure);
  std::string visitLine;
  // The reader stays open and goes on to ReadVisitBlock, which continues from where this search
  // stopped.
  const bool found = bbs::FindVisit(
      reader, bbs::KeysOfVisit(caller.Date, caller.LogOn, caller.LogOff, caller.Name), visitLine);
  // Asked before found, since a read that broke off would otherwise be reported as a visit that is
  // not in the log.
  if (reader.Failure) return Fail(out, reader.Failure);
  if (!found)
    return Nothing(out, "the visit of " + Utf8(caller.Name) + " (" + Utf8(caller.Date) + " " +
                            Utf8(caller.LogOn) + ") is not in " + WherePath(file));

  LineStream stream;
  stream.Out = &out;
  stream.Head = {{"caller", CallerJson(chosen, out.Today)}};
  bbs::VisitCounts counts;
  // FindVisit has already read this line, so it is put out here, ahead of the block's lines.
  StreamLine(stream, visitLine);
  bbs::ReadVisitBlock(reader, visitLine, LineMaxLength, counts,
                      [&](std::string_view line) { StreamLine(stream, line); });
  // Lines may be out by now, so from here a failure ends the started stream through FailLines
  // instead of Fail.
  if (reader.Failure) return FailLines(stream, reader.Failure);
  bbs::CloseText(reader);
  if (reader.Failure) return FailLines(stream, reader.Failure);
  // The counts are complete only after the whole block has been read, so they follow the lines;
  // the sentence is for the text format alone.
  if (out.Kind == Format::Text) PutRecord(out, LineEnd(out) + CountsText(counts) + LineEnd(out));
  EndLines(stream, {{"counts", CountsJson(counts)}});
  return Finish(out);
}

}  // namespace reports

// tov errors: the node's ERRORS.LOG line by line as it is read, or its summary.
#include "bbs/error_log.hpp"
#include "bbs/state.hpp"
#include "bbs/user_facts.hpp"
#include "reports/line_stream.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* ErrorLogFile = "ERRORS.LOG";
constexpr std::size_t LineMaxLength = 255;  // as the viewer reads the lines

// A summary date without the space that ends it in the file.
std::string Trimmed(const std::string& date) {
  std::string text = date;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

nlohmann::json SummaryObject(const bbs::ErrorSummary& summary, const Output& out) {
  const std::string first = Trimmed(summary.FirstDate), last = Trimmed(summary.LastDate);
  return {{"errors", summary.ErrorCount},
          {"first_date", JsonOrNull(bbs::IsoDate(first, out.Today))},
          {"first_date_text", JsonText(first)},
          {"last_date", JsonOrNull(bbs::IsoDate(last, out.Today))},
          {"last_date_text", JsonText(last)}};
}

void WriteSummary(Output& out, int node, const bbs::ErrorSummary& summary) {
  const std::string first = Trimmed(summary.FirstDate), last = Trimmed(summary.LastDate);
  switch (out.Kind) {
    case Format::Text: {
      const char* end = LineEnd(out);
      PutRecord(out, "Errors: " + std::to_string(summary.ErrorCount) + end);
      PutRecord(out, "First date: " + Shown(out, first) + end);
      PutRecord(out, "Last date: " + Shown(out, last) + end);
      break;
    }
    case Format::Csv:
      PutRecord(out, CsvRow({"node", "errors", "first_date", "first_date_text", "last_date",
                             "last_date_text"}));
      PutRecord(out, CsvRow({std::to_string(node), std::to_string(summary.ErrorCount),
                             bbs::IsoDate(first, out.Today), Utf8(first),
                             bbs::IsoDate(last, out.Today), Utf8(last)}));
      break;
    case Format::Json: {
      PutRecord(out, Dump({{"node", node}, {"summary", SummaryObject(summary, out)}}) + "\n");
      break;
    }
  }
}

}  // namespace

int ErrorsReport(Output& out, const Request& request) {
  int status = OpenNode(out, request.Node);
  if (status != Printed) return status;
  const std::string file = bbs::NodeFile(ErrorLogFile);
  LineStream stream;
  stream.Out = &out;
  stream.Head = {{"node", request.Node}};
  bbs::ErrorSummary summary;
  // No ERRORS.LOG is no errors, as the screens take it (they offer the viewer
  // only when it is there) and as a sysop leaves it after Alt-D. One that is
  // there but cannot be opened is a file that cannot be read.
  if (CheckFile(file).Found) {
    const bbs::FileFailure failure =
        bbs::ReadErrorLog(file, LineMaxLength, summary, [&](std::string_view line) {
          if (!request.Summary) StreamLine(stream, line);
        });
    if (failure) return request.Summary ? Fail(out, failure) : FailLines(stream, failure);
  } else if (const bbs::FileFailure refusal = OpenRefusal(file)) {
    return Fail(out, refusal);
  }
  if (request.Summary) {
    WriteSummary(out, request.Node, summary);
  } else {
    EndLines(stream, {{"summary", SummaryObject(summary, out)}});
  }
  return Finish(out);
}

}  // namespace reports

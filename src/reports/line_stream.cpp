/*
 * Writes lines one at a time as text, CSV or JSON. The caller hands each line to StreamLine, then
 * closes with EndLines, or with FailLines when reading failed. They share the stream's Count:
 * while it is 0 nothing has been written, so the first line, or EndLines when no line came, writes
 * the opening.
 */
#include "reports/line_stream.hpp"

namespace reports {
namespace {

// The object's opening up to the lines array: {"node":1,"lines":[
std::string JsonOpening(const LineStream& stream) {
  std::string opening = Dump(stream.Head);
  // An empty Head dumps as {} and leaves a lone brace, which takes no comma; {"node":1} leaves
  // {"node":1 and needs one before Key.
  opening.pop_back();  // the closing brace
  if (opening.size() > 1) opening += ',';
  return opening + Dump(stream.Key) + ":[";
}

void Begin(LineStream& stream) {
  Output& out = *stream.Out;
  if (out.Kind == Format::Json) PutRecord(out, JsonOpening(stream) + "\n");
  if (out.Kind == Format::Csv)
    PutRecord(out, stream.Numbered ? CsvRow({"line", stream.Column}) : CsvRow({stream.Column}));
}

}  // namespace

// Each line is put together in the output's own buffer: no string per line.
void StreamLine(LineStream& stream, std::string_view line) {
  Output& out = *stream.Out;
  // From here on Count is this line's number, starting at 1.
  if (stream.Count++ == 0) Begin(stream);
  switch (out.Kind) {
    case Format::Text:
      PutShownLine(out, line);
      break;
    case Format::Csv:
      PutRecord(out, stream.Numbered ? CsvRow({std::to_string(stream.Count), Utf8(line)})
                                     : CsvRow({Utf8(line)}));
      break;
    case Format::Json:
      PutJsonTextLine(out, line, stream.Count == 1);
      break;
  }
}

void EndLines(LineStream& stream, const std::vector<std::pair<std::string, nlohmann::json>>& tail) {
  Output& out = *stream.Out;
  if (stream.Count == 0) Begin(stream);
  if (out.Kind != Format::Json) return;
  std::string end = "]";
  for (const auto& [key, value] : tail) {
    end += ',';
    end += Dump(key);
    end += ':';
    end += Dump(value);
  }
  PutRecord(out, end + "}\n");
}

int FailLines(LineStream& stream, const bbs::FileFailure& failure) {
  Output& out = *stream.Out;
  // With no line written the JSON object was never opened, so there is nothing to close and only
  // the error is reported.
  if (out.Kind == Format::Json && stream.Count > 0)
    PutRecord(out, "],\"failure\":" + Dump(JsonFailure(failure)) + "}\n");
  return Fail(out, failure);
}

}  // namespace reports

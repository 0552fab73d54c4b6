// tov answers: the caller's block of NEWUSER.ASW, found as the viewer finds it.
#include "bbs/new_user_answers.hpp"
#include "bbs/state.hpp"
#include "reports/line_stream.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* AnswersFile = "NEWUSER.ASW";
constexpr std::size_t LineMaxLength = 255;  // as the viewer stores the lines
// The line the viewer shows under the header: a block marker that it starts with
// leaves the block empty, so the search behind the header is given it too.
constexpr const char* HeaderSeparator = "---";

}  // namespace

int AnswersReport(Output& out, const Request& request) {
  const std::string file = bbs::SystemFile(AnswersFile);
  if (!CheckFile(file).Found) return NotFound(out, AnswersFile, file);
  bbs::TextReader reader;
  if (!bbs::OpenText(reader, file)) return Fail(out, reader.Failure);
  std::string marker = bbs::FirstModeMarker, header;
  const bool found =
      bbs::FindAnswersHeader(reader, request.Layout, request.Name, LineMaxLength, marker, header);
  if (reader.Failure) return Fail(out, reader.Failure);
  if (!found)
    return Nothing(out, "no answers of " + request.Typed + " in " + WherePath(file) + " (layout " +
                            std::to_string(request.Layout) + ")");
  LineStream stream;
  stream.Out = &out;
  stream.Head = {{"name", JsonText(request.Name)}, {"layout", request.Layout}};
  StreamLine(stream, header);
  // The line that closes the block opens the next user's: the viewer reads it
  // but does not show it, and it is none of this caller's answers.
  bbs::ReadAnswersBlock(reader, marker, HeaderSeparator, LineMaxLength, [&](std::string_view line) {
    if (!line.starts_with(marker)) StreamLine(stream, line);
  });
  if (reader.Failure) return FailLines(stream, reader.Failure);
  bbs::CloseText(reader);
  if (reader.Failure) return FailLines(stream, reader.Failure);
  EndLines(stream, {});
  return Finish(out);
}

}  // namespace reports

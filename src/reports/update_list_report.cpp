// tov update-list: the names on MOX.SEC, one per entry, written as they are read.
#include "bbs/state.hpp"
#include "bbs/text_file.hpp"
#include "bbs/update_list.hpp"
#include "reports/line_stream.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* ListFile = "MOX.SEC";

}  // namespace

int UpdateListReport(Output& out, const Request&) {
  const std::string file = bbs::SystemFile(ListFile);
  LineStream stream;
  stream.Out = &out;
  stream.Key = "names";
  stream.Numbered = false;
  stream.Column = "name";
  // No list is an empty list, as the editor leaves it once it has worked through
  // it; one that is there but cannot be opened is a file that cannot be read.
  if (!CheckFile(file).Found) {
    if (const bbs::FileFailure refusal = OpenRefusal(file)) return Fail(out, refusal);
    EndLines(stream, {});
    return Finish(out);
  }
  // Every line of the list is an entry, as the list is searched; none is held.
  bbs::TextReader reader;
  if (!bbs::OpenText(reader, file)) return Fail(out, reader.Failure);
  std::string name;
  while (bbs::ReadLine(reader, name, bbs::UpdateListLineMaxLength)) StreamLine(stream, name);
  if (reader.Failure) return FailLines(stream, reader.Failure);
  bbs::CloseText(reader);
  if (reader.Failure) return FailLines(stream, reader.Failure);
  EndLines(stream, {});
  return Finish(out);
}

}  // namespace reports

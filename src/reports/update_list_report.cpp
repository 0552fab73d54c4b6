// tov update-list: the names on MOX.SEC, one per entry.
#include "bbs/state.hpp"
#include "bbs/text_file.hpp"
#include "bbs/update_list.hpp"
#include "reports/place.hpp"
#include "reports/reports.hpp"

namespace reports {
namespace {

constexpr const char* ListFile = "MOX.SEC";

struct ListRead {
  std::vector<std::string> Names;
  bbs::FileFailure Failure;
};

// Every line of the list is an entry, as the list is searched.
ListRead ReadNames(const std::string& file) {
  ListRead read;
  bbs::TextReader reader;
  if (bbs::OpenText(reader, file)) {
    std::string line;
    while (bbs::ReadLine(reader, line, bbs::UpdateListLineMaxLength)) read.Names.push_back(line);
    bbs::CloseText(reader);
  }
  read.Failure = reader.Failure;
  return read;
}

}  // namespace

int UpdateListReport(Output& out, const Request&) {
  const std::string file = bbs::SystemFile(ListFile);
  if (!CheckFile(file).Found) return NotFound(out, ListFile, file);
  const ListRead read = ReadNames(file);
  if (read.Failure) return Fail(out, read.Failure);
  if (read.Names.empty()) return Nothing(out, std::string(ListFile) + " is empty: " + file);
  switch (out.Kind) {
    case Format::Text:
      for (const std::string& name : read.Names) PutRecord(out, Shown(out, name) + LineEnd(out));
      break;
    case Format::Csv:
      PutRecord(out, CsvRow({"name"}));
      for (const std::string& name : read.Names) PutRecord(out, CsvRow({Utf8(name)}));
      break;
    case Format::Json: {
      nlohmann::json names = nlohmann::json::array();
      for (const std::string& name : read.Names) names.push_back(JsonText(name));
      PutRecord(out, Dump({{"names", names}}) + "\n");
      break;
    }
  }
  return Finish(out);
}

}  // namespace reports

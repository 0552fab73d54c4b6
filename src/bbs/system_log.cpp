#include "bbs/system_log.hpp"

namespace bbs {
namespace {

bool Contains(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}

}  // namespace

void CountLine(VisitCounts& counts, std::string_view line) {
  bool message = Contains(line, "Message");
  if (message && Contains(line, "entered")) ++counts.MessagesEntered;
  if (message && Contains(line, "deleted")) ++counts.MessagesDeleted;
  if (Contains(line, "Download")) ++counts.Downloads;
  if (Contains(line, "Upload")) ++counts.Uploads;
  if (Contains(line, "Pvt upld")) {
    ++counts.Uploads;
    ++counts.PrivateUploads;
  }
  if (Contains(line, "Sysop paged")) ++counts.SysopPages;
}

}  // namespace bbs

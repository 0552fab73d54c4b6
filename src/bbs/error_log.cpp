#include "bbs/error_log.hpp"

namespace bbs {
namespace {

std::string_view DateView(std::string_view line) {
  if (line.size() < 11) return {};
  std::size_t space = line.find(' ', 10);
  if (space == std::string_view::npos) return {};
  return line.substr(10, space - 10 + 1);
}

}  // namespace

std::string DateText(std::string_view line) {
  return std::string(DateView(line));
}

void SummarizeLine(ErrorSummary& summary, std::string_view line) {
  if (line.starts_with('V')) {
    ++summary.ErrorCount;
  } else if (line.starts_with('D')) {
    // Taken in place: a fifth of a log's lines are date lines.
    summary.LastDate.assign(DateView(line));
    if (summary.FirstDate.empty()) summary.FirstDate = summary.LastDate;
  }
}

}  // namespace bbs
